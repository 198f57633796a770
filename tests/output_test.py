#!/usr/bin/env python3
"""A command's output larger than a pipe holds, captured at -j2 (native or under wine).

Usage: output_test.py --orvy PATH [--wine]

One command writes 2,000 numbered lines to standard output and 2,000 to standard error
(about 180 KiB, more than any pipe buffer) while a second command runs beside it. orvy
must read the pipes while it waits, or the writer blocks and the run hangs (ctest's timeout
ends it). Its lines come out whole, in their order, with no line of the other command or
of orvy inside them.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import wine

LINES = 2000
RULES = """\
if $(NT) {
actions Big
{
for /L %%i in (1,1,2000) do @echo line %%i of the big command's output.....
for /L %%i in (1,1,2000) do @echo err %%i of the big command's output...... 1>&2
}
} else {
actions Big
{
seq 2000 | sed "s/.*/line & of the big command's output...../"
seq 2000 | sed "s/.*/err & of the big command's output....../" >&2
}
}
actions Small { echo small }
Big big ;
Small small ;
NotFile all ;
Depends all : big small ;
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvy", required=True)
    parser.add_argument("--wine", action="store_true")
    opts = parser.parse_args()

    directory = tempfile.mkdtemp(prefix="orvy-output-")
    try:
        with open(os.path.join(directory, "rules.kiv"), "w") as f:
            f.write(RULES)
        orvy = os.path.abspath(opts.orvy)
        command = wine.command(orvy) if opts.wine else [orvy]
        env = wine.environment() if opts.wine else dict(os.environ)
        proc = subprocess.run(command + ["-j2", "-f", "rules.kiv"], cwd=directory, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=240)
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    out = proc.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
    expected = []
    expected += ["line %d of the big command's output....." % i for i in range(1, LINES + 1)]
    expected += ["err %d of the big command's output......" % i for i in range(1, LINES + 1)]
    failures = []
    if proc.returncode != 0:
        failures.append("exit status %d" % proc.returncode)
    start = out.index(expected[0]) if expected[0] in out else -1
    if start < 0 or [l.rstrip() for l in out[start:start + len(expected)]] != expected:
        failures.append("the big command's output is not whole")
    if [l.rstrip() for l in out].count("small") != 1:
        failures.append("the small command's line is missing or doubled")
    if failures:
        sys.stdout.write("--- stdout (first 20 lines) ---\n" + "\n".join(out[:20]) + "\n")
        sys.stdout.write("--- stderr ---\n" + proc.stderr.decode("utf-8", "replace"))
    for what in failures:
        print("FAIL: " + what)
    print("output_test.py: %s" % ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
