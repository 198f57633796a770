#!/usr/bin/env python3
"""The base rules' HdrRule is run natively; this checks that a project whose Kivrules
defines HdrRule with the very text of the base rule (which the interpreter then runs) gets
the same graph and bindings, and that a project's own HdrRule does run.

    python3 tests/header_rule_test.py --orvy BUILD/orvy

Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Grist on one directory's headers, a header included twice, one that does not exist, one in
# a subdirectory whose own include is found only beside it, shared headers that include each
# other, and a system header. Two more directories give their headers two grists at once,
# and a grist holding brackets and a colon.
TREE = {
    "Kivfile": "SubDir TOP ;\nSubInclude TOP lib ;\nSubInclude TOP app ;\n"
               "SubInclude TOP two ;\nSubInclude TOP odd ;\n",
    "two/Kivfile": "SubDir TOP two ;\nSubDirHdrs $(TOP) inc ;\nHDRGRIST = g1 g2 ;\n"
                   "Library libtwo : t.c ;\n",
    "two/t.c": '#include "t.h"\n#include "base.h"\n',
    "two/t.h": '#include "q.h"\n',
    "odd/Kivfile": "SubDir TOP odd ;\nHDRGRIST = \"<o:d>\" ;\nLibrary libodd : o.c ;\n",
    "odd/o.c": '#include "o.h"\n#include "sub/o.h"\n',
    "odd/o.h": "int o;\n",
    "odd/sub/o.h": '#include "o.h"\n',
    "lib/Kivfile": "SubDir TOP lib ;\nSubDirHdrs $(TOP) inc ;\nHDRGRIST = lib ;\n"
                   "Library libq : q.c r.c ;\n",
    "app/Kivfile": "SubDir TOP app ;\nSubDirHdrs $(TOP) inc ;\nMain calc : main.c ;\n"
                   "LinkLibraries calc : libq ;\n",
    "lib/q.c": '#include "q.h"\n#include "q.h"\n#include <missing.h>\n#include "deep/d.h"\n',
    "lib/r.c": '#include "base.h"\n',
    "lib/deep/d.h": '#include "near.h"\n',
    "lib/deep/near.h": "int near;\n",
    "inc/q.h": '#include "base.h"\n#include "q.h"\n',
    "inc/base.h": '#include "base.h"\n',
    "app/main.c": '#include "q.h"\n#include <stdio.h>\n#include "near.h"\n',
}


def base_rule_text():
    """The HdrRule definition of the base rules, as written in their source."""
    lines = open(os.path.join(HERE, "..", "rulebase", "compile.kiv")).read().split("\n")
    start = lines.index("rule HdrRule")
    end = lines.index("}", start)
    return "\n".join(lines[start:end + 1]) + "\n"


def run(orvy, kivrules):
    with tempfile.TemporaryDirectory(prefix="orvy-hdrrule-%d-" % os.getpid()) as top:
        for rel, text in TREE.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        with open(os.path.join(top, "Kivrules"), "w") as f:
            f.write(kivrules)
        # -dm prints the times of files and directories: the same in both trees, however
        # far apart they were written.
        for d, dirs, files in os.walk(top, topdown=False):
            for name in files + dirs:
                os.utime(os.path.join(d, name), (1700000000, 1700000000))
        p = subprocess.run([orvy, "-c", "-n", "-dg", "-dm"], cwd=top,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        # Directory times are those of this run's fresh tree, and the build log changes the
        # top one's while the run works: they are left out of the comparison.
        lines = [l for l in p.stdout.split("\n") if "<dir>" not in l]
        return p.returncode, "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--orvy", required=True)
    orvy = os.path.abspath(ap.parse_args().orvy)
    failures = 0

    native = run(orvy, "# the base rules only\n")
    interpreted = run(orvy, base_rule_text())
    if native != interpreted:
        failures += 1
        print("FAIL: the base HdrRule and the same rule run from Kivrules differ")
        a, b = native[1].split("\n"), interpreted[1].split("\n")
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print("line %d:\n  base:      %s\n  Kivrules:  %s" % (i + 1, x, y))
                break
        else:
            print("exit %d against %d, %d lines against %d"
                  % (native[0], interpreted[0], len(a), len(b)))

    # A rule of the project's own still runs, with the base rule's arguments.
    own = run(orvy, 'rule HdrRule { Echo "own" $(1) ":" $(2) ; }\n')
    for line in ("own <lib>q.c : q.h q.h missing.h deep/d.h ", "own <app>main.c : q.h stdio.h near.h "):
        if line not in own[1].split("\n"):
            failures += 1
            print("FAIL: the project's HdrRule did not print %r" % line)
    if "<lib>base.h" in own[1]:
        failures += 1
        print("FAIL: headers were scanned although the project's rule set nothing on them")

    print("%s: %s" % (os.path.basename(__file__), "ok" if not failures else "%d failed" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
