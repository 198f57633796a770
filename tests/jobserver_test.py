#!/usr/bin/env python3
"""orvy's job slots from GNU make's jobserver (POSIX only).

Usage: jobserver_test.py --orvy PATH

Every job is a small shell script that marks itself running in a shared directory, writes
down how many jobs run at that moment, and then waits until at least four jobs have
started before it ends. So a run whose job slots add up to less than four never ends (the
script gives up after a while and says so), and no job may ever see more than its limit.
No step depends on how fast anything runs.

1. Under a real `make -j4`, two orvy runs (rules marked '+') and a plain job of make's
   share make's four slots: the plain job and the two runs hold three, so four jobs at once
   take a token from the jobserver. All thirteen jobs run, never more than four at once,
   and make reports no lost token.
2. A jobserver fifo of our own holding three tokens, named in MAKEFLAGS: orvy reaches four
   jobs at once, never more, and gives back every token, the same bytes.
3. The same, interrupted by SIGINT while four jobs run: every token comes back.
4. An explicit -j2 wins over the jobserver: never more than two jobs at once, and no token
   is missing afterwards.
"""

import argparse
import glob
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

JOB = """\
d=$1; n=$2; want=$3
: > "$d/running/$n"
: > "$d/started/$n"
ls "$d/running" | wc -l > "$d/seen/$n"
case $want in hang) while :; do sleep 1; done ;; esac
while [ "$(ls "$d/started" | wc -l)" -lt "$want" ]; do sleep 0.01; done
ls "$d/running" | wc -l >> "$d/seen/$n"
rm "$d/running/$n"
"""

RULES = """\
actions Job { sh $(JOBSH) $(MARKS) $(<) $(WANT) }
NotFile all ;
for n in 1 2 3 4 5 6 { Job $(SIDE)$(n) ; Depends all : $(SIDE)$(n) ; }
"""

MAKEFILE = """\
all: one two p1
one:
\t+cd one && $(ORVY) -f ../rules.kiv -s SIDE=a -s WANT=4 -s JOBSH=$(JOBSH) -s MARKS=$(MARKS)
two:
\t+cd two && $(ORVY) -f ../rules.kiv -s SIDE=b -s WANT=4 -s JOBSH=$(JOBSH) -s MARKS=$(MARKS)
p1 p2:
\tsh $(JOBSH) $(MARKS) $@ 4
.PHONY: all one two p1 p2
"""

# Long enough for any machine to start four small jobs; only a broken run waits this long.
GIVE_UP = 120


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)


def fresh_marks(top):
    marks = os.path.join(top, "marks")
    shutil.rmtree(marks, ignore_errors=True)
    for sub in ("running", "started", "seen"):
        os.makedirs(os.path.join(marks, sub))
    return marks


def most_seen(marks):
    counts = [0]
    for path in glob.glob(os.path.join(marks, "seen", "*")):
        with open(path) as f:
            counts += [int(w) for w in f.read().split()]
    return max(counts)


def started(marks):
    return len(os.listdir(os.path.join(marks, "started")))


def make_fifo(top, tokens):
    path = os.path.join(top, "fifo")
    if os.path.exists(path):
        os.unlink(path)
    os.mkfifo(path)
    # Held open for reading and writing by this script, so that neither end ever closes.
    fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
    os.write(fd, tokens)
    return path, fd


def tokens_left(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 64)
        except BlockingIOError:
            return data
        if not chunk:
            return data
        data += chunk


def orvy_run(c, what, orvy, top, marks, fifo, args, want):
    env = dict(os.environ, MAKEFLAGS=" -j4 --jobserver-auth=fifo:" + fifo)
    cmd = [orvy, "-f", "rules.kiv", "-s", "SIDE=" + what[0], "-s", "WANT=%s" % want,
           "-s", "JOBSH=" + os.path.join(top, "job.sh"), "-s", "MARKS=" + marks] + args
    return subprocess.Popen(cmd, cwd=top, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)


def finish(c, what, proc):
    try:
        out, _ = proc.communicate(timeout=GIVE_UP)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        c.check(False, "%s: never reached the jobs it may run at once" % what)
    return proc.returncode, out.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvy", required=True)
    opts = parser.parse_args()
    orvy = os.path.abspath(opts.orvy)
    if not shutil.which("make"):
        print("make not found: skipped")
        return 77

    c = Checks()
    top = tempfile.mkdtemp(prefix="orvy-jobserver-")
    try:
        jobsh = os.path.join(top, "job.sh")
        with open(jobsh, "w") as f:
            f.write(JOB)
        with open(os.path.join(top, "rules.kiv"), "w") as f:
            f.write(RULES)
        with open(os.path.join(top, "Makefile"), "w") as f:
            f.write(MAKEFILE)
        os.makedirs(os.path.join(top, "one"))
        os.makedirs(os.path.join(top, "two"))

        # 1. A real make -j4.
        marks = fresh_marks(top)
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS")}
        proc = subprocess.Popen(["make", "-j4", "ORVY=" + orvy, "JOBSH=" + jobsh,
                                 "MARKS=" + marks], cwd=top, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        status, out = finish(c, "make -j4", proc)
        c.check(status == 0, "make -j4: exit status %d" % status)
        c.check(started(marks) == 13, "make -j4: %d of 13 jobs ran" % started(marks))
        c.check(most_seen(marks) <= 4, "make -j4: %d jobs at once" % most_seen(marks))
        c.check("warning" not in out and "INTERNAL" not in out,
                "make -j4: make complains about its jobserver")
        if c.failures:
            print("--- make -j4 ---\n" + out)

        # 2. A fifo of our own with three tokens: orvy's own slot and three more.
        marks = fresh_marks(top)
        fifo, fd = make_fifo(top, b"xyz")
        status, out = finish(c, "fifo", orvy_run(c, "fifo", orvy, top, marks, fifo, [], 4))
        c.check(status == 0, "fifo: exit status %d" % status)
        c.check(most_seen(marks) <= 4, "fifo: %d jobs at once" % most_seen(marks))
        left = tokens_left(fd)
        c.check(sorted(left) == sorted(b"xyz"), "fifo: tokens afterwards %r" % left)
        os.close(fd)

        # 3. Interrupted while four jobs run (the jobs never end by themselves).
        marks = fresh_marks(top)
        fifo, fd = make_fifo(top, b"+++")
        proc = orvy_run(c, "interrupted", orvy, top, marks, fifo, [], "hang")
        deadline = time.monotonic() + GIVE_UP
        while started(marks) < 4 and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.02)
        c.check(started(marks) == 4, "interrupted: %d jobs started, not 4" % started(marks))
        os.killpg(proc.pid, signal.SIGINT)
        status, out = finish(c, "interrupted", proc)
        c.check(status == 1, "interrupted: exit status %d" % status)
        left = tokens_left(fd)
        c.check(left == b"+++", "interrupted: tokens afterwards %r" % left)
        os.close(fd)

        # 4. -j2 given: make's slots are not orvy's to take.
        marks = fresh_marks(top)
        fifo, fd = make_fifo(top, b"+++")
        status, out = finish(c, "-j2", orvy_run(c, "j2", orvy, top, marks, fifo, ["-j2"], 2))
        c.check(status == 0, "-j2: exit status %d" % status)
        c.check(most_seen(marks) <= 2, "-j2: %d jobs at once" % most_seen(marks))
        left = tokens_left(fd)
        c.check(left == b"+++", "-j2: tokens afterwards %r" % left)
        os.close(fd)
        if c.failures:
            print("--- last orvy run ---\n" + out)
    finally:
        shutil.rmtree(top, ignore_errors=True)

    for what in c.failures:
        print("FAIL: " + what)
    print("jobserver_test.py: %s" % ("FAILED" if c.failures else "ok"))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
