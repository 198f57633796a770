#!/usr/bin/env python3
"""Interrupts a real orvy run with SIGINT, as Ctrl-C at a terminal would (POSIX only).

Usage: interrupt_test.py --orvy PATH

Two sleeping commands run at -j 3, one of an `updated` action; a third target waits for
one of them; a fourth command fails beside them. SIGINT goes to orvy's whole process group,
so the shells and sleeps get it too. Expected: "...interrupted" printed once, and after the
report of the failure that came before it (even with standard output a pipe), both
sleeping commands reported interrupted, the ordinary target deleted ("...removing"), the
`updated` one kept, the waiting target never started, exit status 1, and all of it well
before the sleeps would have ended.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RULES = """\
actions Slow { echo partial > $(<) ; sleep 5 }
actions updated Keep { echo partial > $(<) ; sleep 5 }
actions Quick { echo done > $(<) }
actions Fail { sleep 0.3 ; exit 1 }
Quick source ;
Keep kept : source ;
Depends kept : source ;
Slow slow ;
Quick later ;
Depends later : slow ;
Fail broken ;
NotFile all ;
Depends all : kept later broken ;
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvy", required=True)
    opts = parser.parse_args()
    orvy = os.path.abspath(opts.orvy)

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    directory = tempfile.mkdtemp(prefix="orvy-interrupt-")
    try:
        with open(os.path.join(directory, "rules.kiv"), "w") as f:
            f.write(RULES)
        started = time.monotonic()
        # A session of its own: the signal reaches orvy and its children, not this script.
        proc = subprocess.Popen([orvy, "-j3", "-f", "rules.kiv", "all"], cwd=directory,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
        # Both sleeping commands have written their targets once they are under way.
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline and not all(
                os.path.exists(os.path.join(directory, n)) for n in ("slow", "kept")):
            time.sleep(0.02)
        # By now the failure has been reported too, while the sleeps still run.
        time.sleep(1)
        os.killpg(proc.pid, signal.SIGINT)
        try:
            out, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, err = proc.communicate()
            failures.append("orvy did not end after the interrupt")
        elapsed = time.monotonic() - started
        out = out.decode("utf-8", "replace")
        err = err.decode("utf-8", "replace")

        check(proc.returncode == 1, "exit status %r, not 1" % proc.returncode)
        check(out.count("...interrupted\n") == 1,
              "\"...interrupted\" printed %d times" % out.count("...interrupted\n"))
        check("...removing slow\n" in out, "the interrupted target was not removed")
        check(not os.path.exists(os.path.join(directory, "slow")), "slow still exists")
        check("...removing kept" not in out and os.path.exists(os.path.join(directory, "kept")),
              "the target of an updated action was removed")
        check("Quick later" not in out and not os.path.exists(os.path.join(directory, "later")),
              "a new command started after the interrupt")
        check("...failed Slow" not in out and "...failed Keep" not in out,
              "an interrupted command was reported failed")
        failure = out.find("...failed Fail broken ...\n")
        check(0 <= failure < out.find("...interrupted\n"),
              "the failure before the interrupt was not reported before it")
        check("...updated 2 targets" not in out, "interrupted targets counted as updated")
        check(elapsed < 4.5, "the interrupt did not cut the commands short (%.1f s)" % elapsed)
        if failures:
            print("--- stdout ---\n" + out + "--- stderr ---\n" + err)
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    for what in failures:
        print("FAIL: " + what)
    print("interrupt_test.py: %s" % ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
