#!/usr/bin/env python3
"""Checks the case runner's own rules that no case exercises on every machine: which
header lines and sections a platform sees, and when the elapsed-time line is accepted.

Usage: run_case_test.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402

BOTH = """args: -a
args@win32: -w
env: X=1
env@posix: X=2
env: Y=3
=== file@win32 a
W
=== file a
A
=== file b
=== stdout@posix
P
=== stdout
ANY
=== status@win32
3
"""

# (case text, platform, expected (args, env, files, stdout, status) or an error's start)
PARSES = [
    (BOTH, "posix", (["-a"], {"X": "2", "Y": "3"}, [("a", b"A\n"), ("b", b"")], b"P\n", 0)),
    (BOTH, "win32", (["-w"], {"X": "1", "Y": "3"}, [("a", b"W\n"), ("b", b"")], b"ANY\n", 3)),
    ("=== stdout@dos\n", "posix", "x:1: 'stdout@dos': the platform after @"),
    ("=== stdout@win32\n=== stdout@win32\n", "posix", "x:2: second stdout section"),
    ("platform@win32: posix\n", "posix", "x:1: only args and env can be marked"),
    ("=== end@posix\n", "posix", "x:1: end sections cannot be marked for a platform"),
    ("=== file a\nA\n=== repeat 3\nx\ny\n=== file b\n", "posix",
     ([], {}, [("a", b"A\nx\ny\nx\ny\nx\ny\n"), ("b", b"")], b"", 0)),
    ("=== file@win32 a\nA\n=== repeat 2\nx\n", "posix", ([], {}, [], b"", 0)),
    ("=== stdout\n=== repeat 2\nx\n", "posix", "x:2: a repeat section follows a file"),
]

# (actual output, seconds the run took, expected output, whether it passes)
ELAPSED = [
    (b"a\n...finished in 18 sec \n", 18.2, b"a\n", True),
    (b"a\n...finished in 1 hr 2 min \n", 3720.0, b"a\n", True),
    # Printed by a run that did not take that long: a fault of orvy's.
    (b"a\n...finished in 18 sec \n", 2.0, b"a\n", False),
    # Only as the last line, and only in that form.
    (b"...finished in 18 sec \na\n", 18.2, b"a\n", False),
    (b"a\n...finished in 18 secs \n", 18.2, b"a\n", False),
]


def main():
    failures = 0
    for text, here, expected in PARSES:
        try:
            c = run_case.parse_case(text.encode(), "x", here)
            got = (c.args, c.env, c.files, c.stdout, c.status)
            ok = got == expected
        except run_case.CaseError as e:
            got = str(e)
            ok = isinstance(expected, str) and got.startswith(expected)
        if not ok:
            failures += 1
            print(f"FAIL: parse on {here} of {text!r}:\n  got {got!r}\n  expected {expected!r}")
    for out, took, expected, passes in ELAPSED:
        if (run_case.without_elapsed(out, took, expected) == expected) != passes:
            failures += 1
            print(f"FAIL: {out!r} after {took} s against {expected!r}: expected "
                  f"{'a pass' if passes else 'a failure'}")
    print("run_case_test: " + ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
