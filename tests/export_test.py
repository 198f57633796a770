#!/usr/bin/env python3
"""Checks the two exports of the graph on a copy of examples/calc with the real consumers:
compile_commands.json (--compdb) loaded by clang-check, and the DOT graph (--graph) rendered
by Graphviz's dot. Neither export may build anything.

Usage: export_test.py --orvy BUILD/orvy [--keep]
Exit status 77 when clang-check or dot is missing.
"""
import json
import os
import subprocess
import sys

from example_test import Failure, copy_example, example_main

# Every compile of the example, the generated parser's included: up to date or not, and
# whether its source exists yet or not.
SOURCES = {"app/lexer.c", "app/main.c", "app/parse.c", "lib/eval.c", "lib/print.c"}


def fail(message):
    raise Failure(message)


def run(cmd, tree):
    return subprocess.run(cmd, cwd=tree, capture_output=True, text=True, timeout=300)


def files_of(tree):
    return {os.path.relpath(os.path.join(d, f), tree) for d, _, fs in os.walk(tree) for f in fs}


def check_compdb(orvy, tree):
    before = files_of(tree)
    proc = run([orvy, "-c", "--compdb"], tree)
    if proc.returncode != 0 or proc.stdout:
        fail("--compdb: status %d, output %r" % (proc.returncode, proc.stdout))
    made = files_of(tree) - before
    if made != {"compile_commands.json"}:
        fail("--compdb made %s" % sorted(made))
    with open(os.path.join(tree, "compile_commands.json")) as f:
        entries = json.load(f)
    if {e["file"] for e in entries} != SOURCES or len(entries) != len(SOURCES):
        fail("entries for %s" % sorted(e["file"] for e in entries))
    for e in entries:
        if os.path.realpath(e["directory"]) != os.path.realpath(tree):
            fail("directory %s" % e["directory"])
        if e["output"] != e["file"][:-2] + ".o" or e["file"] not in e["arguments"]:
            fail("entry %s" % e)
    # The real consumer: it finds every existing source in the database and compiles it
    # with the flags found there (the include directory of calc.h above all).
    existing = sorted(s for s in SOURCES if s != "app/parse.c" and s != "app/lexer.c")
    check = run(["clang-check", "-p", ".", *existing], tree)
    if check.returncode != 0 or "error" in check.stderr:
        fail("clang-check: status %d\n%s" % (check.returncode, check.stderr))


def check_graph(orvy, tree):
    proc = run([orvy, "-c", "--graph"], tree)
    if proc.returncode != 0:
        fail("--graph: status %d" % proc.returncode)
    dot = proc.stdout
    for line in ['"<lib>eval.c" -> "<lib>eval.o" [label="Cc"];',
                 '"<lib>calc.h" -> "<lib>eval.c" [style=dashed];',
                 '"<app>parse.y" -> "<app>parse.c" [label="Yacc1"];',
                 '"all" [shape=ellipse];']:
        if "  " + line + "\n" not in dot:
            fail("no line %s in\n%s" % (line, dot))
    if "stdio.h" in dot:
        fail("the system's headers are drawn")
    svg = subprocess.run(["dot", "-Tsvg"], input=dot, capture_output=True, text=True,
                         timeout=60)
    if svg.returncode != 0 or "<svg" not in svg.stdout or svg.stderr:
        fail("dot: status %d\n%s" % (svg.returncode, svg.stderr))
    if os.path.exists(os.path.join(tree, "app", "parse.c")):
        fail("--graph built the parser")


def test(orvy, top):
    tree = os.path.join(top, "calc")
    copy_example(tree)
    check_compdb(orvy, tree)
    check_graph(orvy, tree)


if __name__ == "__main__":
    sys.exit(example_main(("clang-check", "dot"), "orvy-export-", test))
