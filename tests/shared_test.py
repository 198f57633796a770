#!/usr/bin/env python3
"""A shared library built for real with orvy -c (gcc, ld.so): the versioned file with its
soname and the two links, a program that the dynamic linker runs with it, a static library
of the same sources beside it, incremental rebuilds and clean; a preprocessed assembler
source. Then the same library as a DLL with its import library, made by the mingw module
with the cross compiler when it is installed.

    python3 tests/shared_test.py --orvy BUILD/orvy

Exit status 0 when every check passed, 1 otherwise, 77 when readelf is missing.
"""

import os
import re
import shutil
import subprocess
import tempfile

from realbuild import announced, check, edit, files_below, main, run_orvy, write_tree

TREE = {
    "Kivfile": "SubDir TOP ;\nSubInclude TOP lib ;\nSubInclude TOP app ;\n",
    "lib/Kivfile": """SubDir TOP lib ;
Library libmu : mu.c ;
SharedLibrary libmu : mu.c : 1.2.3 ;
""",
    "app/Kivfile": """SubDir TOP app ;
Main prog : prog.c ;
LinkLibraries prog : libmu.so ;
Main sprog : sprog.c magic.S ;
LinkLibraries sprog : libmu ;
""",
    "lib/mu.h": "int mu(int x);\n",
    "lib/mu.c": '#include "mu.h"\nint mu(int x) { return 3 * x; }\n',
    "app/prog.c": 'int printf(const char *, ...);\nint mu(int);\n'
                  'int main(void) { printf("%d\\n", mu(14)); return 0; }\n',
    "app/sprog.c": 'int printf(const char *, ...);\nint mu(int);\nextern int magic;\n'
                   'int main(void) { printf("%d\\n", mu(2) + magic); return 0; }\n',
    # Preprocessed by the C compiler driver, so it includes a header and sees its macros.
    "app/magic.S": '#include "magic.h"\n\t.data\n\t.globl magic\nmagic:\n\t.long MAGIC\n',
    "app/magic.h": "#define MAGIC 100\n",
}

SHARED = {("Cc", "lib/mu.os"), ("SharedLink", "lib/libmu.so.1.2.3"),
          ("SoftLink", "lib/libmu.so.1"), ("SoftLink", "lib/libmu.so")}
STATIC = {("Cc", "lib/mu.o"), ("Archive", "lib/libmu.a"), ("Ranlib", "lib/libmu.a")}
PROG = {("Link", "app/prog"), ("Chmod1", "app/prog")}
SPROG = {("Link", "app/sprog"), ("Chmod1", "app/sprog")}


def build(orvy, root, *args):
    """Runs orvy -c and returns the commands it announced."""
    r = run_orvy(orvy, root, "-c", *args)
    check(r.returncode == 0, "orvy -c %s succeeds" % " ".join(args))
    return announced(r.stdout)


def run(root, name):
    path = os.path.join(root, name)
    if not os.path.exists(path):
        return None
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "lib"))
    return subprocess.run([path], capture_output=True, text=True, env=env).stdout


def dynamic(path, tag):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    return re.findall(r"\(%s\).*\[(.*)\]" % tag, out)


MINGW_CC = "x86_64-w64-mingw32-gcc"


def test_mingw(orvy):
    """The mingw module's commands with the cross tools, run by the POSIX orvy."""
    if not shutil.which(MINGW_CC):
        print("skip the DLL: %s is missing" % MINGW_CC)
        return
    root = tempfile.mkdtemp(prefix="orvy-dll-")
    try:
        files = {
            "Kivfile": """UseModule compile ;
UseModule mingw ;
SharedLibrary libmu : mu.c : 1.2.3 ;
Main prog : prog.c ;
LinkLibraries prog : libmu$(SUFLIBSHR) ;
""",
            "mu.c": TREE["lib/mu.c"], "mu.h": TREE["lib/mu.h"], "prog.c": TREE["app/prog.c"],
        }
        write_tree(root, files)
        r = run_orvy(orvy, root, "-sMINGW=1", "-sCC=" + MINGW_CC)
        check(r.returncode == 0, "the DLL build succeeds")
        made = sorted(set(os.listdir(root)) - set(files) - {".orvylog", ".orvylog.lock", ".orvylog.eval", ".orvylog.scan"})
        check(made == ["libmu.dll", "libmu.dll.a", "mu.os", "prog.exe", "prog.o"],
              "the DLL, its import library and the program: %s" % made)
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(root, "prog.exe")],
                              capture_output=True, text=True).stdout
        check("DLL Name: libmu.dll" in dump, "the program imports from libmu.dll")
    finally:
        shutil.rmtree(root)


def test(orvy):
    root = tempfile.mkdtemp(prefix="orvy-shared-")
    try:
        write_tree(root, TREE)
        every = SHARED | STATIC | PROG | SPROG | {("Cc", "app/prog.o"), ("Cc", "app/sprog.o"),
                                                  ("Cc", "app/magic.o")}
        got = build(orvy, root)
        check(got == every, "the first run builds everything: %s" % sorted(got ^ every))

        lib = os.path.join(root, "lib")
        links = {n: os.readlink(os.path.join(lib, n)) if os.path.islink(os.path.join(lib, n))
                 else None for n in ("libmu.so", "libmu.so.1")}
        check(links == {"libmu.so": "libmu.so.1", "libmu.so.1": "libmu.so.1.2.3"},
              "the links point from their own directory: %s" % links)
        check(dynamic(os.path.join(lib, "libmu.so.1.2.3"), "SONAME") == ["libmu.so.1"],
              "the library's soname is libmu.so.1")
        needed = dynamic(os.path.join(root, "app/prog"), "NEEDED")
        check("libmu.so.1" in needed, "the program asks for libmu.so.1: %s" % needed)
        check(not [n for n in dynamic(os.path.join(root, "app/sprog"), "NEEDED") if "mu" in n],
              "the static program needs no shared libmu")
        check(run(root, "app/prog") == "42\n", "the program runs with the shared library")
        check(run(root, "app/sprog") == "106\n", "the static program runs")

        check(build(orvy, root) == set(), "the second run does nothing")

        edit(root, "lib/mu.c", '#include "mu.h"\nint mu(int x) { return 4 * x; }\n')
        got = build(orvy, root)
        check(got == SHARED | STATIC | PROG | SPROG,
              "a changed library source rebuilds both libraries and their programs: %s"
              % sorted(got))
        check(run(root, "app/prog") == "56\n", "the program runs the new library")

        edit(root, "app/prog.c", TREE["app/prog.c"].replace("14", "10"))
        got = build(orvy, root)
        check(got == {("Cc", "app/prog.o")} | PROG, "a program's source relinks only it: %s"
              % sorted(got))
        check(run(root, "app/prog") == "40\n", "the relinked program runs")

        edit(root, "app/magic.h", "#define MAGIC 200\n")
        got = build(orvy, root)
        check(got == {("Cc", "app/magic.o")} | SPROG,
              "a header of the assembler source rebuilds it: %s" % sorted(got))
        check(run(root, "app/sprog") == "208\n", "the program has the new value")

        build(orvy, root, "clean")
        # The build log and its lock are orvy's own record of the tree, not build output.
        left = [f for f in files_below(root) if f not in (".orvylog", ".orvylog.lock", ".orvylog.eval", ".orvylog.scan")]
        check(left == sorted(TREE), "clean leaves only the sources: %s" % left)
    finally:
        shutil.rmtree(root)
    test_mingw(orvy)


if __name__ == "__main__":
    main(test, tools=("readelf",))
