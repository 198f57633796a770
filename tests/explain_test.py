#!/usr/bin/env python3
"""--explain and -de on the real binary of either build.

    python3 tests/explain_test.py --orvy BUILD/orvy [--wine]

A small project of objects, headers that include headers, a program and a library whose
object is a deleted temporary. Every file's time is set here (within one second, since times
are compared at the file system's precision), so the outcome depends neither on the clock
nor on the machine's speed. Each run compares orvy's whole output with the expected lines.
Runs use -n, and mostly -n -de, which leaves only the explanation.

Exit status 0 when every check passed, 1 otherwise.
"""

import os
import shutil
import tempfile

from realbuild import check, main, run_either

SECOND = 1700000000 * 10**9
MS = 10**6

RULES = """rule HdrRule
{
    INCLUDES $(1) : $(2) ;
    NOCARE $(2) ;
    HDRSCAN on $(2) = $(PATTERN) ;
    HDRRULE on $(2) = HdrRule ;
}
rule Object
{
    Cc $(<) : $(>) ;
    DEPENDS $(<) : $(>) ;
    HDRSCAN on $(>) = $(PATTERN) ;
    HDRRULE on $(>) = HdrRule ;
}
actions Cc { cc -c $(>) }
actions Link { cc -o $(<) $(>) }
actions Archive { ar $(<) $(>) }
PATTERN = "^#include <([^>]*)>" ;

Object main.o : main.c ;
Object util.o : util.c ;
Link prog : main.o util.o ;
DEPENDS prog : main.o util.o ;

Object x.o : x.c ;
TEMPORARY x.o ;
DEPENDS lib.a(x.o) : x.o ;
DEPENDS lib.a : lib.a(x.o) ;
Archive lib.a : x.o ;

DEPENDS all : prog lib.a ;
NOTFILE all ;
"""


def archive(date):
    """An "ar" library with one member x.o dated `date` (seconds)."""
    header = b"x.o/".ljust(16) + str(date).encode().ljust(12) + b"0".ljust(6) + \
        b"0".ljust(6) + b"644".ljust(8) + b"2".ljust(10) + b"`\n"
    return b"!<arch>\n" + header + b"x\n"


def fixture(root):
    """The files of a project that is up to date; returns their times (ns)."""
    files = {
        "rules.kiv": (RULES, 0),
        "main.c": ("#include <a.h>\nint main(void) { return 0; }\n", 0),
        "a.h": ("#include <b.h>\n", 0),
        "b.h": ("\n", 0),
        "util.c": ("int util;\n", 0),
        "x.c": ("int x;\n", 0),
        "main.o": ("o\n", 100),
        "util.o": ("o\n", 100),
        "prog": ("p\n", 200),
        "lib.a": (archive(SECOND // 10**9), 500),
    }
    for name, (text, ms) in files.items():
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        set_time(root, name, ms)


def set_time(root, name, ms):
    t = SECOND + ms * MS
    os.utime(os.path.join(root, name), ns=(t, t))


# (what, how the up-to-date fixture is changed, arguments, expected output)
CASES = [
    ("an up-to-date tree explains nothing", [], ["-n", "-de"], ""),
    ("a header included through another header names the chain",
     [("time", "b.h", 300)], ["-n", "-de"],
     "main.o: b.h is newer (via main.c, a.h)\n"
     "prog: main.o will be rebuilt\n"),
    ("a newer source, a missing object, the first reason of the program",
     [("time", "util.c", 300), ("remove", "main.o")], ["-n", "-de"],
     "main.o: missing\n"
     "util.o: util.c is newer\n"
     "prog: main.o will be rebuilt\n"),
    ("-t", [], ["-n", "-de", "-t", "util.o", "-t", "x.c"],
     "util.o: touched (-t or ALWAYS)\n"
     "prog: util.o will be rebuilt\n"
     "x.o: x.c is touched (-t or ALWAYS)\n"
     "lib.a: x.o will be rebuilt (via lib.a(x.o))\n"),
    ("-a", [], ["-n", "-de", "-a"],
     "main.o: rebuilding everything (-a)\n"
     "util.o: rebuilding everything (-a)\n"
     "prog: main.o will be rebuilt\n"
     "x.o: rebuilding everything (-a)\n"
     "lib.a: x.o will be rebuilt (via lib.a(x.o))\n"),
    ("a deleted temporary whose source changed after the library was written",
     [("time", "x.c", 700)], ["-n", "-de"],
     "x.o: rebuilt temporary, x.c is newer than lib.a(x.o)\n"
     "lib.a: x.o will be rebuilt (via lib.a(x.o))\n"),
    ("a temporary still there is archived again",
     [("write", "x.o", 300)], ["-n", "-de"],
     "lib.a: temporary x.o is still there (via lib.a(x.o))\n"),
    ("--explain keeps the normal output",
     [("time", "b.h", 300)], ["-n", "--explain", "-f", "rules.kiv", "prog"],
     "main.o: b.h is newer (via main.c, a.h)\n"
     "prog: main.o will be rebuilt\n"
     "...found 9 targets...\n"
     "...updating 2 targets...\n"
     "[ 0%] Cc main.o \n"
     " cc -c main.c \n"
     "[50%] Link prog \n"
     " cc -o prog main.o util.o \n"
     "...updated 2 targets...\n"),
]


def test(opts):

    for what, changes, args, expected in CASES:
        root = tempfile.mkdtemp(prefix="orvy-explain-")
        try:
            fixture(root)
            for change in changes:
                if change[0] == "time":
                    set_time(root, change[1], change[2])
                elif change[0] == "remove":
                    os.remove(os.path.join(root, change[1]))
                else:
                    with open(os.path.join(root, change[1]), "w") as f:
                        f.write("o\n")
                    set_time(root, change[1], change[2])
            if "-f" not in args:
                args = args + ["-f", "rules.kiv"]
            status, out = run_either(opts, root, args)
            check(status == 0 and out == expected,
                  "%s: status %d, output\n%s" % (what, status, out))
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    main(test, wine_option=True)
