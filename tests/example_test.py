#!/usr/bin/env python3
"""Builds the example project examples/calc for real (gcc, ar, yacc) in a temporary copy and
checks that orvy rebuilds exactly what a change makes out of date.

Usage: example_test.py --orvy BUILD/orvy [--keep]

The copy holds the example's tracked files only: building the example in place (as the
README's first command does) leaves its objects, library, parser and program beside the
sources, and a copy of those would have nothing to build.

Each step compares the set of announced commands ("Rule targets") with the set expected,
so the order in which independent commands run does not matter. Times are whole seconds,
so the script waits a little over a second before each change to make the changed file
strictly newer than everything built before it.

Then the example is built clean at -j15, several times, with its program's sources
reordered so that the grammar comes before the lexer that includes its generated header.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from realbuild import missing_tool

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "calc")
ANNOUNCE = re.compile(r"^\[\s*\d+%\] (\S+) (.*?) ?$")

# What a change in the library's objects costs: the archive is updated and the program
# relinked. RmTemps is quiet.
LIBRARY = {"Archive lib/libcalc.a", "Ranlib lib/libcalc.a"}
LINK = {"Link app/calc", "Chmod1 app/calc"}
PARSER = {"Yacc1 app/parse.c app/parse.h", "YaccMv app/parse.c app/parse.h"}


def copy_example(tree):
    """Copies the files of the example that git tracks into `tree`. Outside a git checkout
    (an unpacked release) there is nothing to tell products from sources, and none are
    expected, so the whole directory is copied."""
    try:
        listed = subprocess.run(["git", "-C", EXAMPLE, "ls-files", "-z", "--", "."],
                                capture_output=True, check=True, timeout=60).stdout
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(EXAMPLE, tree)
        return
    for name in listed.decode().split("\0"):
        if not name:
            continue
        target = os.path.join(tree, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(EXAMPLE, name), target)


def run_orvy(orvy, tree, *args):
    proc = subprocess.run([orvy, "-c", *args], cwd=tree, capture_output=True, text=True,
                          timeout=300)
    commands = set()
    for line in proc.stdout.splitlines():
        m = ANNOUNCE.match(line)
        if m:
            commands.add(f"{m.group(1)} {m.group(2)}")
    return proc, commands


def touch(tree, name):
    time.sleep(1.1)
    os.utime(os.path.join(tree, name))


class Failure(Exception):
    pass


def expect(what, proc, commands, expected):
    if proc.returncode != 0 or commands != expected:
        raise Failure(f"{what}: status {proc.returncode}\n"
                      f"  missing: {sorted(expected - commands)}\n"
                      f"  unexpected: {sorted(commands - expected)}\n"
                      f"--- stdout\n{proc.stdout}--- stderr\n{proc.stderr}")


def calc(tree, text):
    out = subprocess.run([os.path.join(tree, "app", "calc")], input=text,
                         capture_output=True, text=True, timeout=30)
    return out.stdout


def check(orvy, tree):
    # The first build makes everything; -j3 also shows that lexer.c, which includes the
    # generated parse.h, waits for yacc although it comes first in Main.
    proc, commands = run_orvy(orvy, tree, "-j3")
    expect("first build", proc, commands,
           {"Cc lib/eval.o", "Cc lib/print.o", "Cc app/main.o", "Cc app/lexer.o",
            "Cc app/parse.o"} | PARSER | LIBRARY | LINK)
    result = calc(tree, "2 * (3 + 4)\n-5 + 10 / 3\n")
    if result != "14\n-2\n":
        raise Failure(f"app/calc printed {result!r}")

    # The library's objects were deleted once archived.
    for obj in ("lib/eval.o", "lib/print.o"):
        if os.path.exists(os.path.join(tree, obj)):
            raise Failure(f"{obj} was left after archiving")

    # Nothing changed: nothing to do, and the deleted objects are not made again while
    # the library's members are newer than their sources.
    proc, commands = run_orvy(orvy, tree)
    expect("second build", proc, commands, set())
    if "...updating" in proc.stdout:
        raise Failure(f"second build updates something:\n{proc.stdout}")

    # value.h reaches lib/*.c and parse.y through calc.h. The grammar is run through yacc
    # again, and its new parse.h in turn rebuilds lexer.o; main.c includes neither.
    touch(tree, "include/value.h")
    proc, commands = run_orvy(orvy, tree)
    expect("value.h touched", proc, commands,
           {"Cc lib/eval.o", "Cc lib/print.o", "Cc app/parse.o", "Cc app/lexer.o"}
           | PARSER | LIBRARY | LINK)

    # version.h is included by main.c alone.
    touch(tree, "include/version.h")
    proc, commands = run_orvy(orvy, tree)
    expect("version.h touched", proc, commands, {"Cc app/main.o"} | LINK)

    # The grammar itself: yacc runs again, and the regenerated parse.h rebuilds the lexer
    # that includes it.
    touch(tree, "app/parse.y")
    proc, commands = run_orvy(orvy, tree)
    expect("parse.y touched", proc, commands,
           {"Cc app/parse.o", "Cc app/lexer.o"} | PARSER | LINK)

    touch(tree, "app/lexer.c")
    proc, commands = run_orvy(orvy, tree)
    expect("lexer.c touched", proc, commands, {"Cc app/lexer.o"} | LINK)

    # One library source: only its member is rebuilt; the other member's time comes from
    # the archive, its object being long gone.
    touch(tree, "lib/print.c")
    proc, commands = run_orvy(orvy, tree)
    expect("print.c touched", proc, commands, {"Cc lib/print.o"} | LIBRARY | LINK)

    proc, commands = run_orvy(orvy, tree)
    expect("last build", proc, commands, set())
    result = calc(tree, "7 - 2 * 3\n")
    if result != "1\n":
        raise Failure(f"app/calc printed {result!r} at the end")


def check_reordered(orvy, top):
    # With parse.y after main.c, the scheduler takes up parse.h, whose yacc action runs
    # under parse.c, while that action still runs: lexer.c, which includes parse.h, must
    # wait for it. A clean build in a fresh copy, several times over, since a premature
    # compile only fails when it wins the race.
    for attempt in range(4):
        tree = os.path.join(top, f"reordered{attempt}")
        copy_example(tree)
        kivfile = os.path.join(tree, "app", "Kivfile")
        with open(kivfile) as f:
            text = f.read()
        with open(kivfile, "w") as f:
            f.write(text.replace("main.c lexer.c parse.y", "main.c parse.y lexer.c"))
        proc, commands = run_orvy(orvy, tree, "-j15")
        expect(f"reordered build {attempt + 1}", proc, commands,
               {"Cc lib/eval.o", "Cc lib/print.o", "Cc app/main.o", "Cc app/lexer.o",
                "Cc app/parse.o"} | PARSER | LIBRARY | LINK)


def example_main(tools, prefix, body):
    """What the scripts on copies of the example share: parses --orvy and --keep, returns 77
    when one of the tools is missing, and runs body(orvy, top) in a new temporary directory,
    which is kept when a check fails (or with --keep) and removed otherwise. Returns the exit
    status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvy", required=True)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    orvy = os.path.abspath(args.orvy)

    if missing_tool(tools):
        return 77

    top = tempfile.mkdtemp(prefix=prefix)
    try:
        body(orvy, top)
    except Failure as failure:
        print(f"FAIL: {failure}")
        print(f"kept in {top}")
        return 1
    if args.keep:
        print(f"kept in {top}")
    else:
        shutil.rmtree(top)
    print("ok")
    return 0


def test(orvy, top):
    tree = os.path.join(top, "calc")
    copy_example(tree)
    check(orvy, tree)
    check_reordered(orvy, top)


if __name__ == "__main__":
    sys.exit(example_main(("gcc", "ar", "yacc"), "orvy-example-", test))
