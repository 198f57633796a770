#!/usr/bin/env python3
"""Packages installed for real with orvy -c, read by the real pkg-config: project A installs
the package base, project B the package mu, which uses base. Their pkg-config files must
validate, name the versions given, and give the flags with which a consumer that knows
nothing of orvy compiles and links against both. A staged install (DESTDIR) puts every file
below the stage and writes the stage into none of them.

    python3 tests/pkgconfig_test.py --orvy BUILD/orvy

Exit status 0 when every check passed, 1 otherwise, 77 when pkg-config is missing.
"""

import os
import shutil
import subprocess
import tempfile

from realbuild import check, files_below, main, run_orvy, write_tree

PROJECT_A = {
    "Kivfile": """PACKAGE_VERSION = 0.9 ;
PkgBegin base ;
PkgDefines BASE_API=1 ;
PkgInstallHeader base.h : . ;
Library libbase : base.c ;
PkgInstallLib libbase ;
PkgEnd ;
""",
    "base.h": "int base(int x);\n",
    "base.c": '#include "base.h"\nint base(int x) { return x + 1; }\n',
}

PROJECT_B = {
    "Kivfile": """PkgBegin mu : : 2.1 ;
PkgUses base ;
PkgDefines MU_API=2 ;
PkgInstallHeader mu.h : . ;
Library libmu : mu.c ;
PkgInstallLib libmu ;
PkgEnd ;
""",
    "mu.h": '#include "base.h"\nint mu(int x);\n',
    "mu.c": '#include "mu.h"\nint mu(int x) { return 10 * base(x); }\n',
}

CONSUMER = """#include <stdio.h>
#include "mu.h"
int main(void) { printf("%d %d %d\\n", mu(4), BASE_API, MU_API); return 0; }
"""


def orvy_install(orvy, root, *args):
    r = run_orvy(orvy, root, "-c", *args, "install")
    check(r.returncode == 0, "install in %s %s" % (os.path.basename(root), " ".join(args)))


def test(orvy):
    tmp = tempfile.mkdtemp(prefix="orvy-pc-")
    try:
        pk = os.path.join(tmp, "pk")
        stage = os.path.join(tmp, "stage")
        a, b = os.path.join(tmp, "a"), os.path.join(tmp, "b")
        write_tree(a, PROJECT_A)
        write_tree(b, PROJECT_B)

        orvy_install(orvy, a, "-sPACKAGE_ROOT=" + pk, "-sDESTDIR=" + stage)
        staged = files_below(stage)
        expected = [os.path.relpath(os.path.join(pk, f), "/") for f in
                    ("base.pc", "base/include/base.h", "base/lib/libbase.a",
                     "base/lib/pkgconfig/base.pc")]
        check(staged == sorted(expected), "the staged install: %s" % staged)
        check(not os.path.exists(pk), "nothing is installed outside the stage")
        texts = [open(os.path.join(stage, f)).read() for f in staged if f.endswith(".pc")]
        check(texts and all(pk in t and stage not in t for t in texts),
              "the staged files name the installed places, not the stage")

        orvy_install(orvy, a, "-sPACKAGE_ROOT=" + pk)
        orvy_install(orvy, b, "-sPACKAGE_ROOT=" + pk)

        env = dict(os.environ, PKG_CONFIG_PATH=os.pathsep.join(
            os.path.join(pk, p, "lib", "pkgconfig") for p in ("base", "mu")))

        def pkg_config(*args):
            r = subprocess.run(["pkg-config", *args], capture_output=True, text=True, env=env)
            return r.returncode, (r.stdout + r.stderr).strip()

        for name in ("base", "mu"):
            status, out = pkg_config("--validate", name)
            check(status == 0 and out == "", "pkg-config --validate %s: %s" % (name, out))
        check(pkg_config("--modversion", "base") == (0, "0.9"), "base's version")
        check(pkg_config("--modversion", "mu") == (0, "2.1"), "mu's version")
        check(pkg_config("--print-requires", "mu") == (0, "base"), "mu requires base")

        status, flags = pkg_config("--cflags", "--libs", "mu")
        check(status == 0, "pkg-config --cflags --libs mu: %s" % flags)
        write_tree(tmp, {"consumer.c": CONSUMER})
        exe = os.path.join(tmp, "consumer")
        cc = subprocess.run(["gcc", "-o", exe, os.path.join(tmp, "consumer.c"), *flags.split()],
                            capture_output=True, text=True)
        check(cc.returncode == 0, "the consumer compiles and links: %s" % cc.stderr)
        out = os.path.exists(exe) and subprocess.run([exe], capture_output=True, text=True)
        check(out and out.stdout == "50 1 2\n", "the consumer runs")

        r = run_orvy(orvy, b, "-c", "-sPACKAGE_ROOT=" + pk, "uninstall")
        left = [f for f in files_below(pk) if not f.startswith("base")]
        check(r.returncode == 0 and left == [], "uninstall deletes mu's files: %s" % left)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main(test, tools=("pkg-config",))
