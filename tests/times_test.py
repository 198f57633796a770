#!/usr/bin/env python3
"""File times finer than a second, on the real binary of either build.

    python3 tests/times_test.py --orvy BUILD/orvy [--wine]

The files' times are set here, all within one second, so nothing depends on the clock or on
the machine's speed: a source saved after its target within the same second makes the
target out of date, and a file rescanned for headers after an edit within the second of its
last scan gives the new include list, not the header cache's old one. Under wine (--wine)
the same times reach the Windows binary as 100 ns FILETIMEs. Runs use -n: what counts is
what orvy decides, not what the commands do.

Exit status 0 when every check passed, 1 otherwise.
"""

import os
import re
import shutil
import tempfile

from realbuild import check, main, run_either

# One second, well in the past; the fractions below stay inside it.
SECOND = 1700000000 * 10**9
MS = 10**6

RULES = """actions Copy { copy-it $(>) $(<) }
rule HdrRule { INCLUDES $(1) : $(2) ; }
Copy out.txt : in.txt ;
Copy prog : src.c ;
DEPENDS out.txt : in.txt ;
DEPENDS prog : src.c ;
HDRSCAN on src.c = "^#include \\"([^\\"]*)\\"" ;
HDRRULE on src.c = HdrRule ;
NOCARE a.h b.h ;
HCACHEFILE = hcache ;
DEPENDS all : out.txt prog ;
NOTFILE all ;
"""


def write(root, name, text, ns):
    path = os.path.join(root, name)
    with open(path, "w") as f:
        f.write(text)
    os.utime(path, ns=(ns, ns))


def run(opts, root, *targets):
    status, out = run_either(opts, root, ["-n", "-f", "rules.kiv", *targets])
    check(status == 0, "orvy -n %s exits 0: %s" % (" ".join(targets), out))
    return out


def updates(out):
    """The targets whose Copy command -n announced."""
    return sorted(m[1] for m in re.finditer(r"^\[ ?\d+%\] Copy (\S+) $", out, re.M))


def test(opts):

    root = tempfile.mkdtemp(prefix="orvy-times-")
    try:
        write(root, "rules.kiv", RULES, SECOND)
        write(root, "in.txt", "in\n", SECOND + 200 * MS)
        write(root, "out.txt", "out\n", SECOND + 500 * MS)
        write(root, "a.h", "\n", SECOND + 100 * MS)
        write(root, "b.h", "\n", SECOND + 800 * MS)
        write(root, "src.c", '#include "a.h"\n', SECOND + 200 * MS)
        write(root, "prog", "prog\n", SECOND + 500 * MS)

        got = updates(run(opts, root))
        check(got == [], "targets newer than their sources within one second are current: %s"
              % got)
        check(os.path.exists(os.path.join(root, "hcache")), "the header cache is written")

        # 300 ms after the target was written, in the same second.
        write(root, "in.txt", "edited\n", SECOND + 800 * MS)
        got = updates(run(opts, root, "out.txt"))
        check(got == ["out.txt"], "a source saved later within the second rebuilds: %s" % got)

        # src.c now includes b.h, which is newer than prog; src.c itself stays older than
        # prog. Only a rescan of src.c finds b.h: the cache holds the old list, a.h.
        write(root, "src.c", '#include "b.h"\n', SECOND + 300 * MS)
        got = updates(run(opts, root, "prog"))
        check(got == ["prog"], "a header list edited within the second is scanned again: %s"
              % got)
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main(test, wine_option=True)
