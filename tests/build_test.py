#!/usr/bin/env python3
"""Real builds with orvy -c on a POSIX host (gcc, ar, ranlib), run several times in one
tree: what each run rebuilds after a header or a source was touched, that a library keeps
its members' dates, and the tool-chain modules' platform checks.

    python3 tests/build_test.py --orvy BUILD/orvy

Exit status 0 when every check passed, 1 otherwise.
"""

import os
import shutil
import subprocess
import tempfile

from realbuild import announced, check, main, newest_time, run_orvy, write_tree

# A SubDir tree. The program's source reaches headers directly, through other headers, and
# through a header that is found only in the directory of the header including it.
TREE = {
    "Kivfile": """SubDir TOP ;
HCACHEFILE = hcache ;
SubInclude TOP lib ;
SubInclude TOP app ;
""",
    "lib/Kivfile": """SubDir TOP lib ;
SubDirHdrs $(TOP) inc ;
Library libsq : sq.c cube.c ;
""",
    "app/Kivfile": """SubDir TOP app ;
SubDirHdrs $(TOP) inc ;
Main calc : main.c twice.cc ;
LinkLibraries calc : libsq ;
ObjectDefines main.c : SCALE=2 ;
""",
    "inc/sq.h": '#include "base.h"\nint sq(int x);\nint cube(int x);\n',
    "inc/base.h": "#define BASE 3\n",
    "lib/sq.c": '#include "sq.h"\nint sq(int x) { return x * x; }\n',
    "lib/cube.h": "#define ONE 1\n",
    "lib/cube.c": '#include "cube.h"\nint sq(int x);\nint cube(int x) { return ONE * x * sq(x); }\n',
    "app/conf/conf.h": '#include "tune.h"\n',
    "app/conf/tune.h": "#define TUNE 0\n",
    "app/twice.h": '#ifdef __cplusplus\nextern "C"\n#endif\nint twice(int x);\n',
    "app/twice.cc": '#include "twice.h"\nextern "C" int twice(int x) { return 2 * x; }\n',
    "app/main.c": """#include "sq.h"
#include "conf/conf.h"
#include "twice.h"
int printf(const char *f, ...);
int main(void) { printf("%d\\n", TUNE + twice(cube(BASE)) / SCALE); return 0; }
""",
}

LINK = {("Link", "app/calc"), ("Chmod1", "app/calc")}
ARCHIVE = {("Archive", "lib/libsq.a"), ("Ranlib", "lib/libsq.a")}

def build(orvy, root):
    """Runs orvy -c and returns the set of (action, target) it announced."""
    r = run_orvy(orvy, root, "-c")
    check(r.returncode == 0, "orvy -c succeeds")
    return announced(r.stdout)


def touch(root, name):
    # One millisecond after everything the last build wrote. Times are compared at the
    # file system's precision, so there is no need to wait for the next second; setting the
    # time, rather than taking the clock's, keeps a fast machine from giving the edit the
    # same time as the build's last write.
    t = newest_time(root) + 1000000
    os.utime(os.path.join(root, name), ns=(t, t))


def edit_within_second(root, name, text):
    """Rewrites a file and dates it after the last build but within the same second."""
    newest = newest_time(root)
    second_ends = (newest // 10**9 + 1) * 10**9
    t = min(newest + 1000, second_ends - 1)
    with open(os.path.join(root, name), "w") as f:
        f.write(text)
    os.utime(os.path.join(root, name), ns=(t, t))
    return t // 10**9 == newest // 10**9


def member_dates(library):
    """The date field of every member header of an "ar" library."""
    with open(library, "rb") as f:
        data = f.read()
    dates, at = [], 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        dates.append((header[:16].decode().strip(), int(header[16:28])))
        at += 60 + (int(header[48:58]) + 1) // 2 * 2
    return dates


def test_rebuilds(orvy):
    root = tempfile.mkdtemp(prefix="orvy-build-")
    try:
        write_tree(root, TREE)
        every = {("Cc", "lib/sq.o"), ("Cc", "lib/cube.o"), ("Cc", "app/main.o"),
                 ("C++", "app/twice.o")} | ARCHIVE | LINK
        check(build(orvy, root) == every, "first run builds everything")
        calc = os.path.join(root, "app/calc")
        out = os.path.exists(calc) and subprocess.run([calc], capture_output=True, text=True)
        check(out and out.stdout == "27\n", "the program runs")
        check(not os.path.exists(os.path.join(root, "lib/sq.o")),
              "archived objects are deleted")
        check(os.path.exists(os.path.join(root, "hcache")), "the header cache is written")
        dates = member_dates(os.path.join(root, "lib/libsq.a"))
        check(all(d > 0 for n, d in dates if n.startswith(("sq.o", "cube.o"))),
              "library members keep their dates: %s" % dates)

        # The library is judged by its members' dates, not by the deleted objects.
        check(build(orvy, root) == set(), "second run does nothing")

        steps = [
            # Through sq.h: sq.c and main.c, not cube.c or twice.cc.
            ("inc/base.h", {("Cc", "lib/sq.o"), ("Cc", "app/main.o")} | ARCHIVE | LINK),
            # Found only beside conf.h, which includes it.
            ("app/conf/tune.h", {("Cc", "app/main.o")} | LINK),
            ("app/twice.h", {("Cc", "app/main.o"), ("C++", "app/twice.o")} | LINK),
            ("lib/cube.h", {("Cc", "lib/cube.o")} | ARCHIVE | LINK),
            ("app/twice.cc", {("C++", "app/twice.o")} | LINK),
            ("lib/sq.c", {("Cc", "lib/sq.o")} | ARCHIVE | LINK),
        ]
        for name, expected in steps:
            touch(root, name)
            got = build(orvy, root)
            check(got == expected, "touching %s rebuilds %s" % (name, sorted(got)))
        check(build(orvy, root) == set(), "last run does nothing")

        # Saved within the second of the last build: still newer, and the library gets the
        # new object although its member's date is that same second.
        same = edit_within_second(root, "lib/sq.c",
                                  '#include "sq.h"\nint sq(int x) { return 2 * x * x; }\n')
        check(same, "the edit is dated within the second of the last build")
        got = build(orvy, root)
        check(got == {("Cc", "lib/sq.o")} | ARCHIVE | LINK,
              "an edit within the same second rebuilds %s" % sorted(got))
        out = subprocess.run([calc], capture_output=True, text=True)
        check(out.stdout == "54\n", "the program has the edit: %r" % out.stdout)
        check(build(orvy, root) == set(), "and the run after it does nothing")
    finally:
        shutil.rmtree(root)


def test_kept_objects(orvy):
    # Objects that stay beside the library (NOARUPDATE) have finer times than their
    # members' whole-second dates, and are not newer than their members for it.
    root = tempfile.mkdtemp(prefix="orvy-kept-")
    try:
        write_tree(root, {
            "Kivfile": "NOARUPDATE = 1 ;\nLibrary libk : k1.c k2.c ;\n",
            "k1.c": "int k1(void) { return 1; }\n",
            "k2.c": "int k2(void) { return 2; }\n",
        })
        first = build(orvy, root)
        check(("Archive", "libk.a") in first, "the library is built: %s" % sorted(first))
        check(os.path.exists(os.path.join(root, "k1.o")), "the objects are kept")
        again = build(orvy, root)
        check(again == set(), "a library with kept objects stays current: %s" % sorted(again))
    finally:
        shutil.rmtree(root)


# Each tool-chain module refuses to load on a host it was not made for.
CHECKS = [
    ("visualc", [], "Visual C module is only supported on NT. \n\n"),
    ("borland", [], "Borland C module is only supported on NT. \n\n"),
    ("borland", ["-s", "NT=true"], "BCCROOT needs to be set to use Borland C. \n\n"),
    ("mingw", [], "MinGW module is only supported on MinGW. \n\n"),
    ("unix", ["-s", "UNIX="], "UNIX module is only supported on UNIX. \n\n"),
    ("watcom", [], "Watcom module is only supported on OS/2. \n\n"),
    ("watcom", ["-s", "OS2=true"], "Set WATCOM to the root of the Watcom directory. \n"),
    ("vms", [], "VMS C module is only supported on VMS. \n\n"),
    ("beos", [], "BeOS module is only supported on BeOS. \n\n"),
]


def test_platform_checks(orvy):
    root = tempfile.mkdtemp(prefix="orvy-check-")
    try:
        for module, args, message in CHECKS:
            write_tree(root, {"Kivfile": "UseModule %s ;\nEcho not reached ;\n" % module})
            # These runs fail on purpose: their output is what is checked, not shown.
            r = subprocess.run([orvy, *args], cwd=root, capture_output=True, text=True,
                               timeout=120)
            check(r.stdout == message and r.returncode == 1,
                  "%s %s: %r, status %d" % (module, " ".join(args), r.stdout, r.returncode))
    finally:
        shutil.rmtree(root)


def test(orvy):
    test_rebuilds(orvy)
    test_kept_objects(orvy)
    test_platform_checks(orvy)


if __name__ == "__main__":
    main(test)
