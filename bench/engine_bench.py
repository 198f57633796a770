#!/usr/bin/env python3
"""Measure orvy's own overhead -- binding, header scanning, outdatedness analysis and
scheduling -- on generated trees of 1,000 to 100,000 sources, with and without HCACHEFILE.

The rules need no compiler: every object is made by `: > $(<)`, so apart from the first
build (which mostly measures /bin/sh start-up) the figures are orvy's alone. See
bench/README.md for how to run it and for measured figures. Standard library only; it is
run by hand and never registered as a test.
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILES_PER_DIR = 100       # sources per source directory
LOCAL_HEADERS = 10        # headers private to each source directory
SHARED_HEADERS = 200      # headers in the one shared include directory
SCANPAT = r'^#[ \t]*include[ \t]*[<"]([^">]*)[">]'

# HdrRule passes the scan on to every header it finds, with the including file's search
# path, so headers are scanned in turn as they are bound. Objects are LOCATEd in a tree of
# their own and sources found through SEARCH, so binding sees both kinds of lookup.
RULES = r'''
SCANPAT = "^#[ 	]*include[ 	]*[<\"]([^\">]*)[\">]" ;

rule HdrRule
{
    Includes $(<) : $(>) ;
    NoCare $(>) ;
    SEARCH on $(>) = $(HDRSEARCH) ;
    HDRSEARCH on $(>) = $(HDRSEARCH) ;
    HDRSCAN on $(>) = $(HDRSCAN) ;
    HDRRULE on $(>) = $(HDRRULE) ;
}

actions Cc
{
    : > $(<)
}

rule Dir
{
    local s ;
    for s in $(>)
    {
        Depends $(s:S=.o) : $(s) ;
        LOCATE on $(s:S=.o) = obj/$(<) ;
        SEARCH on $(s) = src/$(<) ;
        HDRSEARCH on $(s) = src/$(<) inc ;
        HDRSCAN on $(s) = $(SCANPAT) ;
        HDRRULE on $(s) = HdrRule ;
        Cc $(s:S=.o) : $(s) ;
    }
    Depends all : $(>:S=.o) ;
}

NotFile all ;
'''


def dir_name(d):
    return "d%04d" % d


def generate(root, n, seed=1):
    """Write n sources with headers under root and return the object paths."""
    rnd = random.Random(seed)
    ndirs = (n + FILES_PER_DIR - 1) // FILES_PER_DIR
    os.makedirs(os.path.join(root, "inc"))
    # common.h is included by every tenth shared header and by header 0 of every
    # directory, so touching it puts roughly a third of the objects out of date.
    with open(os.path.join(root, "inc", "common.h"), "w") as f:
        f.write("#define COMMON 1\n")
    for k in range(SHARED_HEADERS):
        with open(os.path.join(root, "inc", "shared%03d.h" % k), "w") as f:
            if k % 10 == 0:
                f.write('#include <common.h>\n')
            f.write("int shared%03d(void);\n" % k)
    lines = []
    objects = []
    for d in range(ndirs):
        dn = dir_name(d)
        sdir = os.path.join(root, "src", dn)
        os.makedirs(sdir)
        os.makedirs(os.path.join(root, "obj", dn))
        for k in range(LOCAL_HEADERS):
            with open(os.path.join(sdir, "%s_h%d.h" % (dn, k)), "w") as f:
                if k == 0:
                    f.write('#include "common.h"\n')
                elif k % 3 == 0:
                    # a local header pulling in a shared one: two levels of scanning
                    f.write('#include <shared%03d.h>\n' % rnd.randrange(SHARED_HEADERS))
                f.write("int %s_h%d;\n" % (dn, k))
        names = []
        for i in range(d * FILES_PER_DIR, min(n, (d + 1) * FILES_PER_DIR)):
            name = "s%06d.c" % i
            names.append(name)
            objects.append(os.path.join(root, "obj", dn, "s%06d.o" % i))
            nh = rnd.randint(3, 5)
            nlocal = rnd.randint(1, nh - 1)
            incs = ['#include "%s_h%d.h"' % (dn, k)
                    for k in rnd.sample(range(LOCAL_HEADERS), nlocal)]
            incs += ['# include <shared%03d.h>' % k
                     for k in rnd.sample(range(SHARED_HEADERS), nh - nlocal)]
            with open(os.path.join(sdir, name), "w") as f:
                f.write("\n".join(incs))
                f.write("\n\nint f%d(int x)\n{\n    return x + %d;\n}\n" % (i, i))
        lines.append("Dir %s : %s ;" % (dn, " ".join(names)))
    for cache in (False, True):
        with open(os.path.join(root, "rules-hc.kiv" if cache else "rules.kiv"), "w") as f:
            if cache:
                f.write("HCACHEFILE = hcache.txt ;\n")
            f.write(RULES)
            f.write("\n".join(lines))
            f.write("\n")
    return objects


def set_tree_time(root, t):
    """Give every source and header the same old time, so that objects made now are newer."""
    for top in ("src", "inc"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                os.utime(os.path.join(dirpath, name), (t, t))


def run_orvy(orvy, root, args, out_path):
    """Run orvy once in root; return (wall seconds, peak RSS in KiB, stdout text)."""
    with open(out_path, "w") as out:
        start = time.perf_counter()
        proc = subprocess.Popen([orvy] + args, cwd=root, stdout=out, stderr=subprocess.STDOUT)
        # wait4 gives this child's own rusage (and that of the shells it waited for),
        # not the accumulated figure of every child so far.
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    with open(out_path) as f:
        text = f.read()
    if proc.returncode != 0:
        sys.exit("orvy %s failed with status %d in %s:\n%s"
                 % (" ".join(args), proc.returncode, root, text[-2000:]))
    return wall, usage.ru_maxrss, text


def count(pattern, text):
    m = re.search(pattern, text)
    return int(m.group(1)) if m else 0


def median_runs(orvy, root, args, runs, out_path, before=None):
    walls, rss, text = [], [], ""
    for _ in range(runs):
        if before:
            before()
        w, r, text = run_orvy(orvy, root, args, out_path)
        walls.append(w)
        rss.append(r)
    return statistics.median(walls), max(rss), text


def bench_size(orvy, n, runs, jobs, first, workdir, keep):
    root = tempfile.mkdtemp(prefix="orvy-bench-%d-" % n, dir=workdir)
    log = os.path.join(root, "out.txt")
    try:
        t0 = time.perf_counter()
        objects = generate(root, n)
        old = time.time() - 3600
        set_tree_time(root, old)
        gen = time.perf_counter() - t0
        print("N=%d: generated %d sources in %.1fs in %s" % (n, n, gen, root), flush=True)
        use_orvy = first == "orvy"
        common = os.path.join(root, "inc", "common.h")
        results = []
        for cache in (False, True):
            rules = "rules-hc.kiv" if cache else "rules.kiv"
            base = ["-f", rules]
            # every variant starts from the same state: no objects, no cache file
            os.utime(common, (old, old))
            for o in objects:
                if os.path.exists(o):
                    os.remove(o)
            hc = os.path.join(root, "hcache.txt")
            if os.path.exists(hc):
                os.remove(hc)
            row = {"n": n, "cache": cache}
            if use_orvy:
                w, r, text = run_orvy(orvy, root, ["-j%d" % jobs] + base, log)
                row["first"] = (w, r, count(r"\.\.\.updated (\d+) target", text))
            else:
                # Making the objects through /bin/sh mostly measures process start-up;
                # --first direct creates them here instead, newer than every source.
                now = time.time()
                for o in objects:
                    with open(o, "w"):
                        pass
                    os.utime(o, (now, now))
                row["first"] = None
                if cache:
                    # the run that fills the cache: a null build with a cold cache
                    w, r, _ = run_orvy(orvy, root, base, log)
                    row["cold"] = (w, r)
            w, r, text = median_runs(orvy, root, base, runs, log)
            row["null"] = (w, r, count(r"\.\.\.found (\d+) target", text),
                           count(r"\.\.\.updating (\d+) target", text))
            # file times are in whole seconds: a time past every object's, so that every
            # includer is seen as out of date, but only just in the future, so that a kept
            # tree is an ordinary "header edited" tree a moment later
            later = int(time.time()) + 2
            os.utime(common, (later, later))
            w, r, text = median_runs(orvy, root, ["-n"] + base, runs, log)
            row["touch"] = (w, r, count(r"\.\.\.updating (\d+) target", text))
            if cache:
                row["cache_bytes"] = os.path.getsize(hc)
            results.append(row)
            print(format_row(row), flush=True)
        return results
    finally:
        if keep:
            print("kept", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


HEADER = ("| N | targets found | HCACHEFILE | first build (s) | first RSS (MiB) | null build (s) | null RSS (MiB) "
          "| touch common.h, -n (s) | -n RSS (MiB) | would update |")


def format_row(row):
    mib = lambda k: "%.0f" % (k / 1024.0)
    if row["first"]:
        first, first_rss = "%.2f" % row["first"][0], mib(row["first"][1])
    elif "cold" in row:
        first, first_rss = "n/a (cold-cache null: %.2f)" % row["cold"][0], mib(row["cold"][1])
    else:
        first, first_rss = "n/a", "n/a"
    return "| %d | %d | %s | %s | %s | %.3f | %s | %.3f | %s | %d |" % (
        row["n"], row["null"][2], "yes" if row["cache"] else "no", first, first_rss,
        row["null"][0], mib(row["null"][1]), row["touch"][0], mib(row["touch"][1]),
        row["touch"][2])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--orvy", default=os.environ.get(
        "ORVY", os.path.join(here, "..", "build-bench", "orvy")))
    parser.add_argument("--sizes", default="1000,10000,100000",
                        help="comma-separated numbers of sources")
    parser.add_argument("--runs", type=int, default=3, help="runs per median")
    parser.add_argument("-j", "--jobs", type=int, default=8, help="-j of the first build")
    parser.add_argument("--first", choices=("orvy", "direct"), default="orvy",
                        help="make the objects of the first build with orvy -j, or create "
                        "them from this script (then the first build is not measured)")
    parser.add_argument("--workdir", default=None, help="where the temporary trees go")
    parser.add_argument("--keep", action="store_true", help="keep the generated trees")
    args = parser.parse_args()
    orvy = os.path.abspath(args.orvy)
    if not os.access(orvy, os.X_OK):
        sys.exit("no orvy at %s (build it or pass --orvy)" % orvy)
    sizes = [int(s) for s in args.sizes.split(",")]
    rows = []
    for n in sizes:
        rows += bench_size(orvy, n, args.runs, args.jobs, args.first, args.workdir, args.keep)
    print()
    print(HEADER)
    print("|---" * (HEADER.count("|") - 1) + "|")
    for row in rows:
        print(format_row(row))
    # Linearity: time per source of the null build and of the decision after a touch.
    print()
    for cache in (False, True):
        sel = [r for r in rows if r["cache"] == cache]
        for a, b in zip(sel, sel[1:]):
            k = b["n"] / a["n"]
            print("HCACHEFILE %-3s N %d -> %d (x%g): null x%.1f, touch -n x%.1f" % (
                "yes" if cache else "no", a["n"], b["n"], k,
                b["null"][0] / a["null"][0], b["touch"][0] / a["touch"][0]))
        for r in sel:
            print("HCACHEFILE %-3s N %d: null build %.1f us per source, touch -n %.1f us"
                  % ("yes" if cache else "no", r["n"], 1e6 * r["null"][0] / r["n"],
                     1e6 * r["touch"][0] / r["n"]))


if __name__ == "__main__":
    main()
