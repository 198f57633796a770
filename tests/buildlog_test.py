#!/usr/bin/env python3
"""The build log and the tree lock on real runs.

    python3 tests/buildlog_test.py --orvy BUILD/orvy [--wine] [--seed N]

Natively (gcc, ar, ranlib): a generated tree of a library and a program is built clean for
reference, then killed with SIGKILL to its whole process group at random moments of -j4
builds, twice in a row, and rebuilt, several times; once the kill comes while a generated
header is half written, and in a smaller tree while the library is being archived. Every rebuild must leave exactly the reference's bytes (library
members compared without their dates). Then two runs start at once and a third must find
nothing to do; -s CCFLAGS=... rebuilds every compile and link. In a copy of examples/calc
(gcc, ar, yacc), a run in app/ killed while an object is half written leaves its record in
the one log at the top, so the run at the top rebuilds that object; a run in app/ waits for a
run at the top.

On both builds (--wine runs the Windows binary under wine): a changed command rebuilds, a
target with no log entry does not, -n leaves the log alone, -f without BUILDLOG makes no
log; a second run in a tree waits for the first and says so once, a run in another tree
does not wait.

Nothing here depends on speed: the kills may land anywhere, and the waits are for files
or lines to appear. Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from example_test import copy_example
from realbuild import check, failures, write_tree
from wine import command as wine_command

WAIT_LINE = re.compile(r"^\.\.\.another run is building in this tree \(process (\d+)\); "
                       r"waiting for it\.\.\.$", re.M)


class Orvy:
    def __init__(self, path, wine):
        self.command = wine_command(path) if wine else [path]
        self.wine = wine

    def start(self, root, *args, **kw):
        return subprocess.Popen(self.command + list(args), cwd=root, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                **kw)

    def run(self, root, *args):
        r = subprocess.run(self.command + list(args), cwd=root, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=300)
        return r.returncode, r.stdout.replace("\r\n", "\n")


def wait_for(condition, what):
    deadline = time.monotonic() + 60
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("gave up waiting for " + what)
        time.sleep(0.01)


# ---- The generated C tree ---------------------------------------------------------------

LIB_SOURCES = 24
APP_SOURCES = 12


def c_tree():
    files = {"common.h": "#define SCALE 3\n", "gen.in": "parts\n"}
    lib = ["l%02d.c" % i for i in range(LIB_SOURCES)]
    app = ["m%02d.c" % i for i in range(APP_SOURCES)]
    for i, name in enumerate(lib):
        files[name] = ('#include "common.h"\nint l%02d(int x) { return x * SCALE + %d; }\n'
                       % (i, i))
    for i, name in enumerate(app):
        calls = " + ".join("l%02d(%d)" % (j, i) for j in range(i, LIB_SOURCES, APP_SOURCES))
        decls = "".join("int l%02d(int);\n" % j for j in range(i, LIB_SOURCES, APP_SOURCES))
        files[name] = '#include "common.h"\n#include "gen.h"\n%sint m%02d(void) { return %s; }\n' % (
            decls, i, calls)
    files["main.c"] = ("#include <stdio.h>\n" + "".join("int m%02d(void);\n" % i for i in range(APP_SOURCES))
                       + "int main(void) { printf(\"%d\\n\", "
                       + " + ".join("m%02d()" % i for i in range(APP_SOURCES)) + "); return 0; }\n")
    # gen.h is written in two steps; the second waits for the file "go", so that a kill can
    # be made to land between them.
    files["Kivfile"] = """Library libgen : %s ;
Main prog : main.c %s ;
LinkLibraries prog : libgen ;
actions Gen
{
    echo "#define PART1 1" > $(<)
    while [ ! -f go ] ; do sleep 0.01 ; done
    echo "#define PART2 PART1" >> $(<)
}
Gen gen.h : gen.in ;
Depends gen.h : gen.in ;
""" % (" ".join(lib), " ".join(app))
    for name in app:
        files[name] = files[name].replace("return ", "return PART2 - 1 + ", 1)
    return files


OUTPUTS = ("prog", "libgen.a", "gen.h")


def clean(root):
    for name in os.listdir(root):
        if name.endswith(".o") or name in OUTPUTS:
            os.remove(os.path.join(root, name))


def ar_without_dates(data):
    """An "ar" library with every member's date field blanked."""
    out, at = bytearray(data), 8
    while at + 60 <= len(out):
        out[at + 16:at + 28] = b" " * 12
        at += 60 + (int(out[at + 48:at + 58]) + 1) // 2 * 2
    return bytes(out)


# What a killed ar leaves behind: its temporary copy of the library, st followed by six
# letters. It is the tool's, not an output of the build.
AR_TEMPORARY = re.compile(r"^st[A-Za-z0-9]{6}$")


def snapshot(root):
    files = {}
    for name in sorted(os.listdir(root)):
        if name.startswith(".orvylog") or name == "go" or AR_TEMPORARY.match(name):
            continue
        with open(os.path.join(root, name), "rb") as f:
            data = f.read()
        files[name] = ar_without_dates(data) if name.endswith(".a") else data
    return files


def differences(a, b):
    names = sorted(set(a) | set(b))
    return [n for n in names if a.get(n) != b.get(n)]


def killed_run(orvy, root, delay):
    """A -j4 build whose whole process group gets SIGKILL after `delay` seconds."""
    proc = orvy.start(root, "-c", "-j4", start_new_session=True)
    time.sleep(delay)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.communicate()


def announced(output):
    return {(m[1], m[2]) for m in re.finditer(r"^\[ ?\d+%\] (\S+) (\S+) $", output, re.M)}


def test_kills(orvy, rng):
    root = tempfile.mkdtemp(prefix="orvy-log-")
    try:
        write_tree(root, c_tree())
        open(os.path.join(root, "go"), "w").close()
        started = time.monotonic()
        status, out = orvy.run(root, "-c", "-j4")
        took = time.monotonic() - started
        check(status == 0, "clean build succeeds")
        if status:
            print(out)
            return
        check(subprocess.run([os.path.join(root, "prog")], capture_output=True).returncode == 0,
              "the program runs")
        reference = snapshot(root)

        for cycle in range(4):
            clean(root)
            first, second = rng.uniform(0, took), rng.uniform(0, took)
            killed_run(orvy, root, first)
            killed_run(orvy, root, second)
            status, out = orvy.run(root, "-c", "-j4")
            diff = differences(reference, snapshot(root))
            check(status == 0 and not diff,
                  "killed after %.2fs and %.2fs, rebuilt to the clean bytes: %s %s"
                  % (first, second, diff, "" if status == 0 else out))

        # The kill lands while gen.h holds its first line only, which is newer than its
        # source: trusted, it would break every compile that includes it.
        os.remove(os.path.join(root, "go"))
        os.remove(os.path.join(root, "gen.h"))
        proc = orvy.start(root, "-c", "-j4", start_new_session=True)
        gen = os.path.join(root, "gen.h")

        def half_written():
            try:
                with open(gen) as f:
                    return f.read() == "#define PART1 1\n"
            except OSError:
                return False
        wait_for(half_written, "gen.h half written")
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        open(os.path.join(root, "go"), "w").close()
        status, out = orvy.run(root, "-c", "-j4", "--explain")
        diff = differences(reference, snapshot(root))
        check(status == 0 and not diff and "gen.h: unfinished\n" in out,
              "killed while gen.h was half written, rebuilt: %s %s" % (diff, out))

        status, out = orvy.run(root, "-c")
        check(status == 0 and not announced(out), "then nothing is left to do: %s" % out)

        # Flags change every command line of the compiles and so of the library and link.
        compiles = {("Cc", n[:-2] + ".o") for n in c_tree() if n.endswith(".c")}
        status, out = orvy.run(root, "-c", "-j4", "-sCCFLAGS=-O1")
        got = announced(out)
        check(status == 0 and compiles | {("Link", "prog"), ("Archive", "libgen.a")} <= got,
              "-s CCFLAGS=-O1 rebuilds every compile, the library and the link: %s" % sorted(got))
        status, out = orvy.run(root, "-c", "-sCCFLAGS=-O1")
        check(status == 0 and not announced(out), "and only once: %s" % sorted(announced(out)))
        # ar u replaces a member only with a newer file, in whole seconds: the objects
        # compiled next must carry a later second than the members archived just now.
        last = int(time.time())
        wait_for(lambda: int(time.time()) > last, "the next second")
        status, out = orvy.run(root, "-c", "-j4")
        diff = differences(reference, snapshot(root))
        check(status == 0 and compiles <= announced(out) and not diff,
              "back to the old flags, back to the clean bytes: %s" % diff)

        # Two runs at once; the third finds the tree complete.
        clean(root)
        runs = [orvy.start(root, "-c", "-j4") for _ in range(2)]
        outs = [p.communicate()[0] for p in runs]
        check(all(p.returncode == 0 for p in runs), "two runs at once succeed: %s" % outs)
        check(sum(len(WAIT_LINE.findall(o)) for o in outs) <= 1, "at most one of them waits")
        status, out = orvy.run(root, "-c", "-j4")
        diff = differences(reference, snapshot(root))
        check(status == 0 and not announced(out) and not diff,
              "a third run does nothing and the tree is the clean one: %s %s" % (diff, out))
    finally:
        shutil.rmtree(root)


def test_killed_archive(orvy):
    """A run killed while it archives leaves the library unfinished; the next run removes it
    and must archive every object again, although it read the library's members (and the
    directories around it, on threads) before it removed it."""
    root = tempfile.mkdtemp(prefix="orvy-log-")
    try:
        tree = {"a.c": "int fa(void) { return 1; }\n", "b.c": "int fb(void) { return 2; }\n",
                "main.c": "int fa(void); int fb(void);\n"
                          "int main(void) { return fa() + fb() - 3; }\n",
                "slowar": "#!/bin/sh\n: > archiving\nwhile [ ! -f go ] ; do sleep 0.01 ; done\n"
                          'exec ar rU "$@"\n',
                "Kivfile": "SubDir TOP ;\nLibrary libx : a.c b.c ;\nMain prog : main.c ;\n"
                           "LinkLibraries prog : libx ;\n"
                           + "".join("SubInclude TOP s%d ;\n" % i for i in range(4))}
        for i in range(4):
            tree["s%d/Kivfile" % i] = "SubDir TOP s%d ;\n" % i
        write_tree(root, tree)
        os.chmod(os.path.join(root, "slowar"), 0o755)
        for _ in range(2):  # the second run reads ahead what the first listed
            status, out = orvy.run(root, "-c")
        check(status == 0 and ar_members(root, "libx.a") == ["a.o", "b.o"],
              "the library is built: %s" % out)
        for round in range(3):
            with open(os.path.join(root, "b.c"), "a") as f:
                f.write("/* %d */\n" % round)
            proc = orvy.start(root, "-c", "-sAR=%s" % os.path.join(root, "slowar"),
                              start_new_session=True)
            wait_for(lambda: os.path.exists(os.path.join(root, "archiving")), "the archiving")
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            os.remove(os.path.join(root, "archiving"))
            status, out = orvy.run(root, "-c")
            check(status == 0 and ar_members(root, "libx.a") == ["a.o", "b.o"],
                  "killed while archiving (%d), the library is whole again: %s %s"
                  % (round, ar_members(root, "libx.a"), out))
    finally:
        shutil.rmtree(root)


def ar_members(root, name):
    r = subprocess.run(["ar", "t", name], cwd=root, capture_output=True, text=True)
    return sorted(r.stdout.split())


# ---- Command changes and the lock, on both builds -----------------------------------------

COMMAND_TREE = {"Kivfile": """actions Gen { echo $(FLAGS) > $(<) }
Gen out.txt ;
Depends all : out.txt ;
"""}

# The first run holds the lock until the file "go" appears; each shell has its own loop.
BLOCK_TREE = {"Kivfile": """if $(NT)
{
    actions Block
    {
        echo x > running
        :wait
        if not exist go goto wait
        echo done > $(<)
    }
}
else
{
    actions Block
    {
        touch running
        while [ ! -f go ] ; do sleep 0.01 ; done
        echo done > $(<)
    }
}
Block out.txt ;
Depends all : out.txt ;
"""}


def updating(output):
    m = re.search(r"^\.\.\.updating (\d+) targets?\.\.\.$", output, re.M)
    return int(m[1]) if m else 0


def slurp(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def test_command_changes(orvy):
    root = tempfile.mkdtemp(prefix="orvy-log-cmd-")
    try:
        write_tree(root, COMMAND_TREE)
        out_txt = os.path.join(root, "out.txt")
        steps = [
            ([], 1, "the first run builds"),
            ([], 0, "the second does nothing"),
            (["-sFLAGS=x"], 1, "a changed command rebuilds"),
            (["-sFLAGS=x"], 0, "once"),
        ]
        for args, count, what in steps:
            status, out = orvy.run(root, *args)
            check(status == 0 and updating(out) == count, "%s: %s" % (what, out))
        status, out = orvy.run(root, "-dc", "-sFLAGS=y", "-n")
        check("command changed out.txt\n" in out, "-dc names the cause: %s" % out)
        status, out = orvy.run(root, "--explain", "-sFLAGS=y", "-n")
        check(out.startswith("out.txt: command changed\n"), "so does --explain: %s" % out)

        log = os.path.join(root, ".orvylog")
        before, text = slurp(log), slurp(out_txt)
        status, out = orvy.run(root, "-n", "-sFLAGS=y")
        check(status == 0 and updating(out) == 1 and slurp(log) == before and
              slurp(out_txt) == text, "-n announces the rebuild and leaves the log alone")

        if os.path.exists(log):
            os.remove(log)
        status, out = orvy.run(root, "-sFLAGS=z")
        check(status == 0 and updating(out) == 0 and slurp(out_txt) == text,
              "with no entry the times decide: %s" % out)

        other = tempfile.mkdtemp(prefix="orvy-log-f-")
        write_tree(other, {"rules.kiv": COMMAND_TREE["Kivfile"] + "NotFile all ;\n"})
        status, out = orvy.run(other, "-f", "rules.kiv")
        check(status == 0 and sorted(os.listdir(other)) == ["out.txt", "rules.kiv"],
              "-f without BUILDLOG writes no log: %s" % os.listdir(other))
        shutil.rmtree(other)
    finally:
        shutil.rmtree(root)


def test_lock(orvy):
    one = tempfile.mkdtemp(prefix="orvy-log-lock-")
    two = tempfile.mkdtemp(prefix="orvy-log-lock-")
    try:
        write_tree(one, BLOCK_TREE)
        write_tree(two, BLOCK_TREE)
        open(os.path.join(two, "go"), "w").close()

        first = orvy.start(one)
        wait_for(lambda: os.path.exists(os.path.join(one, "running")), "the first run's command")
        second = orvy.start(one)
        line = second.stdout.readline()
        m = WAIT_LINE.match(line.replace("\r\n", "\n").rstrip("\n"))
        # Under wine the process id is the Windows one, which this script cannot know.
        check(m is not None and (orvy.wine or int(m[1]) == first.pid),
              "the second run says it waits, for the first: %r" % line)

        status, out = orvy.run(two)
        check(status == 0 and not WAIT_LINE.search(out) and updating(out) == 1,
              "a run in another tree does not wait: %s" % out)

        if not orvy.wine:
            # A request to end the run ends the wait too.
            third = orvy.start(one)
            line = third.stdout.readline()
            third.send_signal(signal.SIGTERM)
            rest = third.communicate()[0]
            check(WAIT_LINE.match(line) and rest == "...interrupted\n" and third.returncode == 1,
                  "SIGTERM ends a waiting run: %r %r, status %d" % (line, rest, third.returncode))

        open(os.path.join(one, "go"), "w").close()
        first_out = first.communicate()[0]
        rest = second.communicate()[0].replace("\r\n", "\n")
        check(first.returncode == 0 and updating(first_out) == 1, "the first run builds")
        check(second.returncode == 0 and not WAIT_LINE.search(rest) and updating(rest) == 0,
              "the second goes on once, after it, and finds nothing to do: %r" % rest)
    finally:
        shutil.rmtree(one)
        shutil.rmtree(two)


# ---- One log and one lock per SubDir tree, natively -------------------------------------


# Writes the start of its object, as a compiler does, and goes on only once "go" exists at
# the top of the tree; killed before that, it leaves a file that is too short to link.
SLOW_CC = """#!/bin/sh
for a in "$@" ; do
    [ "$prev" = -o ] && out=$a
    prev=$a
done
printf '\\177ELF' > "$out"
while [ ! -f %s ] ; do sleep 0.01 ; done
exec cc "$@"
"""


def test_tree(orvy):
    scratch = tempfile.mkdtemp(prefix="orvy-log-tree-")
    root = os.path.join(scratch, "calc")
    app = os.path.join(root, "app")
    go = os.path.join(root, "go")
    cc = os.path.join(scratch, "slow-cc")
    try:
        copy_example(root)
        with open(cc, "w") as f:
            f.write(SLOW_CC % go)
        os.chmod(cc, 0o755)

        def partial_object(directories=("app",)):
            return any(slurp(os.path.join(root, d, n)) == b"\x7fELF" for d in directories
                       for n in os.listdir(os.path.join(root, d)) if n.endswith(".o"))

        # Killed in app/ while an object there is half written; the run at the top must
        # know of it.
        proc = orvy.start(app, "-c", "-j4", "-sCC=" + cc, start_new_session=True)
        wait_for(partial_object, "a half-written object in app/")
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        check(not os.path.exists(os.path.join(app, ".orvylog")),
              "a run in app/ keeps the log at the top")
        status, out = orvy.run(root, "-c", "--explain")
        check(status == 0 and re.search(r"^<app>\w+\.o: unfinished$", out, re.M) is not None,
              "killed in app/, the run at the top rebuilds what it left: %s" % out)
        status, out = orvy.run(root, "-c")
        check(status == 0 and updating(out) == 0, "then nothing is left to do: %s" % out)

        # A run in app/ waits for the run at the top.
        os.remove(os.path.join(app, "main.o"))
        first = orvy.start(root, "-c", "-sCC=" + cc)
        # Its other CC makes every compile a changed command, the library's first.
        wait_for(lambda: partial_object(("app", "lib")), "the run at the top compiling")
        second = orvy.start(app, "-c")
        line = second.stdout.readline()
        m = WAIT_LINE.match(line.rstrip("\n"))
        check(m is not None and int(m[1]) == first.pid,
              "a run in app/ waits for the run at the top: %r" % line)
        open(go, "w").close()
        first_out = first.communicate()[0]
        rest = second.communicate()[0]
        check(first.returncode == 0 and updating(first_out) >= 1, "the top's run builds: %s"
              % first_out)
        # On its own, app/ does not know how to make the library: only its own part builds.
        check(not WAIT_LINE.search(rest) and "...found" in rest,
              "the run in app/ goes on after it: %s" % rest)
    finally:
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvy", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--seed", type=int, default=None)
    opts = parser.parse_args()
    orvy = Orvy(os.path.abspath(opts.orvy), opts.wine)
    # Killed runs leave their script files behind: the trees and the TMPDIR of this test
    # are in one directory, removed at the end.
    scratch = tempfile.mkdtemp(prefix="orvy-buildlog-")
    if not opts.wine:  # wine keeps its own state below the system's /tmp
        os.environ["TMPDIR"] = scratch
        tempfile.tempdir = None
    try:
        test_command_changes(orvy)
        test_lock(orvy)
        if not opts.wine:
            seed = opts.seed if opts.seed is not None else random.randrange(1 << 30)
            print("seed %d" % seed)
            test_kills(orvy, random.Random(seed))
            test_killed_archive(orvy)
            test_tree(orvy)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
