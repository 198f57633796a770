#!/usr/bin/env python3
"""The evaluation cache (.orvylog.eval) on the real binary of either build.

    python3 tests/evalcache_test.py --orvy BUILD/orvy [--wine]

A run whose rule files, variables and recorded inputs are unchanged restores the graph from
the cache instead of reading the rules. Each case primes the cache in a fresh copy of a small
tree (subdirectories, an include found through SEARCH, Glob, Echo, a library, headers), makes
one change, and then compares two dry runs that print the whole graph (-n -a -d3, and the
graph export): one that may use the cache, and one that cannot (it sets a variable the rules
read, so the cache is not for it). Both must print the same. With --explain the first one also says why it
read the rules, which shows which path it took: no line means the graph was restored.

Exit status 0 when every check passed, 1 otherwise.
"""

import os
import shutil
import tempfile

from realbuild import check, main, run_either, write_tree

TREE = {
    "Kivfile": """SubDir TOP ;
Echo reading the top ;
if $(EVALCACHE_TEST) { }
SEARCH on extra.kiv = first second ;
include extra.kiv ;
SubInclude TOP lib ;
SubInclude TOP src ;
""",
    "second/extra.kiv": "Echo extra from second ;\n",
    "lib/Kivfile": """SubDir TOP lib ;
Library libcore : core.c util.c ;
""",
    "lib/core.c": '#include "core.h"\nint core(void) { return 1; }\n',
    "lib/util.c": '#include "core.h"\nint util(void) { return core(); }\n',
    "lib/core.h": "int core(void);\n",
    "src/Kivfile": """SubDir TOP src ;
SubDirHdrs $(TOP) lib ;
local files = [ Glob $(SUBDIR) : *.c ] ;
Echo sources $(files:D=) ;
Main prog : $(files:D=) ;
LinkLibraries prog : libcore ;
""",
    "src/main.c": '#include "core.h"\nint main(void) { return core(); }\n',
}

CACHE = ".orvylog.eval"
SCAN = ".orvylog.scan"
# The tool set: detected natively; under wine, where no compiler is found, named.
TOOLS = ["-c"]


def prime(opts, root):
    """A run that reads the rules and keeps the cache (the target does not matter)."""
    run_either(opts, root, TOOLS + ["nothing-to-build"])
    return os.path.exists(os.path.join(root, CACHE))


def compare(opts, root, what, explained, sub=""):
    """The cached run against a fresh read; `explained` is the --explain line expected
    first (None: the graph was restored, so none)."""
    cwd = os.path.join(root, sub)
    for args in (TOOLS + ["-n", "-a", "-d3"], TOOLS + ["--graph"]):
        status, cached = run_either(opts, cwd, args)
        status2, fresh = run_either(opts, cwd, args + ["-sEVALCACHE_TEST=1"])
        # The graph export prints the graph alone; the dry run also what Echo printed.
        shown = "digraph" in cached if "--graph" in args else "sources" in cached
        check(status == status2 and cached == fresh and shown,
              "%s: %s is the same from the cache" % (what, " ".join(args)))
    status, out = run_either(opts, cwd, ["--explain", "-n"] + TOOLS)
    first = out.splitlines()[0] if out else ""
    if explained is None:
        check(not first.startswith("rule files:"), "%s: restored: %s" % (what, first))
    else:
        check(first.startswith("rule files: read, " + explained),
              "%s: read because %s: %s" % (what, explained, first))


def put_back_time(path, change):
    """Applies `change` to the file, then gives it its old time again."""
    st = os.stat(path)
    change(path)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def replace_same_size(path):
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("reading the top", "reading THE top"))


def flip_byte(path):
    with open(path, "r+b") as f:
        f.seek(os.path.getsize(path) // 2)
        b = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([b[0] ^ 0x40]))


def truncate(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) - 3)


def add_file(root, name, text):
    write_tree(root, {name: text})


CASES = [
    # what, change(root), the --explain reason (None: restored)
    ("nothing changed", lambda root: None, None),
    ("a rule file's text, same size and time",
     lambda root: put_back_time(os.path.join(root, "Kivfile"), replace_same_size),
     "Kivfile changed"),
    ("an included file found earlier in SEARCH",
     lambda root: add_file(root, "first/extra.kiv", "Echo extra from first ;\n"),
     "the time of first"),
    ("a new file where Glob looks",
     lambda root: add_file(root, "src/more.c", "int more(void) { return 2; }\n"),
     "the entries of src changed"),
    ("a damaged cache", lambda root: flip_byte(os.path.join(root, CACHE)),
     "the cache is damaged"),
    ("a cut cache", lambda root: truncate(os.path.join(root, CACHE)),
     "the cache is damaged"),
]


def body(opts):
    if opts.wine:
        TOOLS[:] = ["-c", "-sMINGW=1"]
    base = tempfile.mkdtemp(prefix="orvy-evalcache-")
    try:
        for what, change, explained in CASES:
            root = os.path.join(base, "t%d" % CASES.index((what, change, explained)))
            write_tree(root, TREE)
            check(prime(opts, root), "%s: the first run keeps a cache" % what)
            change(root)
            compare(opts, root, what, explained)

        # A variable the rules use is part of what the cache was made for; one they do not
        # use (most of the environment) is not.
        root = os.path.join(base, "variable")
        write_tree(root, TREE)
        prime(opts, root)
        status, out = run_either(opts, root, ["--explain", "-n", "-sEVALCACHE_TEST=x"] + TOOLS)
        check(out.startswith("rule files: read, the variable EVALCACHE_TEST changed\n"),
              "a variable the rules read: %s" % out.splitlines()[:1])
        status, out = run_either(opts, root, ["--explain", "-n", "-sNOT_READ_BY_RULES=x"] + TOOLS)
        check(not out.startswith("rule files:"),
              "a variable the rules do not use: %s" % out.splitlines()[:1])
        status, out = run_either(opts, root, ["-n", "-a", "-sNOT_READ_BY_RULES=x"] + TOOLS)
        status2, fresh = run_either(opts, root, ["-n", "-a", "-sNOT_READ_BY_RULES=x",
                                                 "-sEVALCACHE_TEST=1"] + TOOLS)
        check(out == fresh, "and the graph is the same")

        # Echo's text comes again from the cache, in its place.
        status, out = run_either(opts, root, TOOLS + ["nothing-to-build"])
        check(out.startswith("reading the top \nextra from second \nsources main.c \n"),
              "Echo is printed from the cache: %s" % out.splitlines()[:3])

        # From a subdirectory: the cache sits beside the log at the top, and is found.
        run_either(opts, os.path.join(root, "src"), TOOLS + ["nothing-to-build"])
        check(not os.path.exists(os.path.join(root, "src", CACHE)),
              "a run in src keeps its cache at the top")
        compare(opts, root, "a run in src", None, sub="src")

        # Runs that change nothing write no cache; neither do rules that read the date,
        # have a header rule of their own, or warn.
        for what, extra, args in [
            ("a dry run", "", ["-n"]),
            ("an export", "", ["--graph"]),
            ("rules reading the date", "Echo $(KIVDATE) ;\n", ["nothing-to-build"]),
            ("a header rule of the project's",
             "rule HdrRule { INCLUDES $(1) : $(2) ; }\n", ["nothing-to-build"]),
            ("a warning", "NoSuchRule x ;\n", ["nothing-to-build"]),
        ]:
            root = os.path.join(base, what.replace(" ", "-").replace("'", ""))
            tree = dict(TREE)
            tree["Kivfile"] = tree["Kivfile"] + extra
            write_tree(root, tree)
            run_either(opts, root, TOOLS + args)
            check(not os.path.exists(os.path.join(root, CACHE)), "%s keeps no cache" % what)

        # The list of what the last run read (.orvylog.scan) decides only what is read
        # early: with it, with one naming other places (threads read them, nothing takes
        # them) and without one, the graph is the same. -n writes none; a run that may
        # write makes it again.
        root = os.path.join(base, "scanlist")
        write_tree(root, TREE)
        run_either(opts, root, TOOLS)
        scan = os.path.join(root, SCAN)
        with open(scan, "rb") as f:
            kept = f.read()
        check(kept.startswith(b"orvy scan list 1\n") and b"\nd" in kept,
              "a run keeps the list of what it read")
        args = TOOLS + ["-n", "-a", "-d3"]
        status, with_list = run_either(opts, root, args)
        head = b"\n".join(kept.split(b"\n")[:2]) + b"\n"
        with open(scan, "wb") as f:
            f.write(head + b"".join(b"dnowhere%d\nanowhere%d.a\n" % (i, i) for i in range(8)))
        status2, with_other = run_either(opts, root, args)
        os.remove(scan)
        status3, without = run_either(opts, root, args)
        check(status == status2 == status3 and with_list == with_other == without,
              "the list changes nothing in the graph")
        check(not os.path.exists(scan), "a dry run keeps no list")
        run_either(opts, root, TOOLS)
        with open(scan, "rb") as f:
            check(f.read() == kept, "and a run makes the same list again")

        if not opts.wine:
            # A cache that others could have written is not read, and is replaced.
            root = os.path.join(base, "shared")
            write_tree(root, TREE)
            prime(opts, root)
            path = os.path.join(root, CACHE)
            os.chmod(path, 0o666)
            status, out = run_either(opts, root, ["--explain"] + TOOLS + ["nothing-to-build"])
            check(not out.startswith("rule files:"), "a cache writable by others is not read")
            check(not os.stat(path).st_mode & 0o002, "and is replaced by one of our own")
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main(body, wine_option=True)
