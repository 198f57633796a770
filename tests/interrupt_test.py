#!/usr/bin/env python3
"""Interrupts real orvy runs with SIGINT, SIGTERM and SIGHUP (POSIX only).

Usage: interrupt_test.py --orvy PATH

While commands run: two sleeping commands run at -j 4, one of an `updated` action; a third
target waits for one of them; a fourth command fails beside them; a fifth, shared by six
targets, sleeps under the first of them. The signal goes to orvy's whole process group, as
Ctrl-C at a terminal (or the hang-up of one, or a kill of the group) would, so the shells
and sleeps get it too. Expected for each signal: "...interrupted" printed once, and after
the report of the failure that came before it (even with standard output a pipe), the
sleeping commands reported interrupted, the ordinary targets deleted ("...removing"), the
`updated` one kept, the waiting target never started, none of the shared action's other
targets counted as updated, exit status 1, and all of it long before the sleeps would have
ended. The signal is sent once the sleeping commands are under way and the failure has been
reported, whatever that takes on a loaded machine; the sleeps are so long that a run the
signal did not cut short cannot end within finish's time limit.

During the analysis: orvy blocks reading a header cache that is a FIFO when SIGINT comes.
Expected: "...interrupted", status 1 rather than death by the signal, nothing built and no
temporary cache file left.

Under nohup: orvy started with SIGHUP ignored gets one while its command runs. Expected: the
build goes on and succeeds.

Output closed: the reader of orvy's output goes away while a command runs (orvy | head), so
orvy's next line raises SIGPIPE. Expected: handled like the others: the command that was
running when it came is interrupted and its target removed, status 1 rather than death by
the signal, and what was finished before stays.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# How long the test waits for something that must happen, however loaded the machine.
GIVE_UP = 60

RULES = """\
actions Slow { echo partial > $(<) ; sleep 600 }
actions updated Keep { echo partial > $(<) ; sleep 600 }
actions Quick { echo done > $(<) }
actions Fail { sleep 0.3 ; exit 1 }
actions Shared { echo partial > $(<[1]) ; echo partial > $(<[6]) ; sleep 600 }
Quick source ;
Keep kept : source ;
Depends kept : source ;
Slow slow ;
Quick later ;
Depends later : slow ;
Fail broken ;
Shared s1 s2 s3 s4 s5 s6 ;
NotFile all ;
Depends all : kept later broken s1 s2 s3 s4 s5 s6 ;
"""

ANALYSIS_RULES = """\
HCACHEFILE = cache.fifo ;
actions Quick { echo done > $(<) }
Quick built ;
NotFile all ;
Depends all : built ;
"""


class Collected:
    """What one stream of a process has written so far, read by a thread of its own."""

    def __init__(self, stream):
        self.data = b""
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for chunk in iter(lambda: stream.read1(4096), b""):
            self.data += chunk


def finish(proc, what, check, out=None, err=None):
    """The decoded output of `proc`, killed when it does not end by itself. `out` and `err`
    are the Collected streams when something reads them already."""
    try:
        if out is None:
            out_data, err_data = proc.communicate(timeout=GIVE_UP)
        else:
            proc.wait(timeout=GIVE_UP)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        check(False, f"{what}: orvy did not end after the signal")
        if out is None:
            out_data, err_data = proc.communicate()
        else:
            proc.wait()
    if out is not None:
        out.thread.join()
        err.thread.join()
        out_data, err_data = out.data, err.data
    return out_data.decode("utf-8", "replace"), err_data.decode("utf-8", "replace")


def wait_until(condition):
    """Waits for `condition` to hold; False when it still does not after GIVE_UP seconds."""
    deadline = time.monotonic() + GIVE_UP
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def start(orvy, directory, rules, target, *options, **popen):
    """Writes `rules` to rules.kiv in `directory` and starts orvy there on them with
    `options` to make `target`, its output piped. A session of its own: a signal sent to its
    process group reaches orvy and its children, not this script."""
    with open(os.path.join(directory, "rules.kiv"), "w") as f:
        f.write(rules)
    return subprocess.Popen([orvy, *options, "-f", "rules.kiv", target], cwd=directory,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True, **popen)


def interrupt_commands(orvy, sig, check):
    """Sends `sig` to a build's process group while its commands run."""
    directory = tempfile.mkdtemp(prefix="orvy-interrupt-")
    name = signal.Signals(sig).name
    out = err = ""
    try:
        proc = start(orvy, directory, RULES, "all", "-j4")
        stdout, stderr = Collected(proc.stdout), Collected(proc.stderr)

        def expect(ok, what):
            check(ok, f"{name}: {what}")

        # The sleeping commands have written their targets once they are under way; orvy
        # reports the failure beside them when it next waits, flushing what it printed.
        expect(wait_until(lambda: all(os.path.exists(os.path.join(directory, n))
                                      for n in ("slow", "kept", "s6"))
                          and b"...failed Fail broken ...\n" in stdout.data),
               "the commands did not get under way, or the failure was not reported")
        os.killpg(proc.pid, sig)
        out, err = finish(proc, name, check, stdout, stderr)

        expect(proc.returncode == 1, "exit status %r, not 1" % proc.returncode)
        expect(out.count("...interrupted\n") == 1,
               "\"...interrupted\" printed %d times" % out.count("...interrupted\n"))
        for gone in ("slow", "s1", "s6"):
            expect(f"...removing {gone}\n" in out, f"the interrupted target {gone} was not removed")
            expect(not os.path.exists(os.path.join(directory, gone)), f"{gone} still exists")
        expect("...removing kept" not in out and os.path.exists(os.path.join(directory, "kept")),
               "the target of an updated action was removed")
        expect("Quick later" not in out and not os.path.exists(os.path.join(directory, "later")),
               "a new command started after the interrupt")
        expect("...failed Slow" not in out and "...failed Keep" not in out,
               "an interrupted command was reported failed")
        failure = out.find("...failed Fail broken ...\n")
        expect(0 <= failure < out.find("...interrupted\n"),
               "the failure before the interrupt was not reported before it")
        # Only the quick source was made; s2 to s6 wait for the shared action, which was
        # interrupted under s1.
        updated = [line for line in out.splitlines() if line.startswith("...updated")]
        expect(updated == ["...updated 1 target..."], f"closing counts {updated}")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return out, err


def interrupt_analysis(orvy, check):
    """Sends SIGINT while orvy reads its header cache, a FIFO that this script holds open."""
    directory = tempfile.mkdtemp(prefix="orvy-interrupt-")
    out = err = ""
    try:
        fifo = os.path.join(directory, "cache.fifo")
        os.mkfifo(fifo)
        proc = start(orvy, directory, ANALYSIS_RULES, "all")
        # Opening the writing end returns once orvy has opened the reading end: it is in
        # the analysis then, about to read, or reading, what never comes.
        writer = os.open(fifo, os.O_WRONLY)
        os.kill(proc.pid, signal.SIGINT)
        # Should the signal have come just before the read, the end of the data ends it.
        os.close(writer)
        out, err = finish(proc, "analysis", check)
        check(proc.returncode == 1, "analysis: exit status %r, not 1" % proc.returncode)
        check("...interrupted\n" in out, "analysis: \"...interrupted\" not printed")
        check(not os.path.exists(os.path.join(directory, "built")),
              "analysis: a command ran after the interrupt")
        left = [n for n in os.listdir(directory) if n.startswith("cache.fifo.")]
        check(not left, f"analysis: left behind {left}")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return out, err


IGNORED_RULES = """\
actions Wait { echo > started ; while [ ! -f go ] ; do sleep 0.05 ; done ; echo done > $(<) }
Wait waited ;
"""


def ignored_hangup(orvy, check):
    """Sends SIGHUP to orvy started with it ignored, as under nohup: the build goes on."""
    directory = tempfile.mkdtemp(prefix="orvy-interrupt-")
    out = err = ""
    try:
        proc = start(orvy, directory, IGNORED_RULES, "waited",
                     preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        # The command has started once it wrote its marker; it ends when "go" exists.
        wait_until(lambda: os.path.exists(os.path.join(directory, "started")))
        os.kill(proc.pid, signal.SIGHUP)
        with open(os.path.join(directory, "go"), "w"):
            pass
        out, err = finish(proc, "nohup", check)
        check(proc.returncode == 0, "nohup: exit status %r, not 0" % proc.returncode)
        check("...interrupted" not in out, "nohup: an ignored SIGHUP interrupted the build")
        check(os.path.exists(os.path.join(directory, "waited")), "nohup: the target was not made")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return out, err


CLOSED_RULES = """\
actions First { echo partial > $(<) ; echo > started ; while [ ! -f go ] ; do sleep 0.05 ; done ; echo done >> $(<) }
actions Second { echo partial > $(<) }
First first ;
Second second ;
Depends second : first ;
"""


def closed_output(orvy, check):
    """Closes the reading end of orvy's output while its first command runs."""
    directory = tempfile.mkdtemp(prefix="orvy-interrupt-")
    out = err = ""
    try:
        proc = start(orvy, directory, CLOSED_RULES, "second")
        # Once the first command's announcement has been read, orvy has flushed everything
        # it printed so far: its next line is the first to meet the closed pipe.
        seen = b""
        while b"First first" not in seen:
            chunk = proc.stdout.read1(4096)
            if not chunk:
                break
            seen += chunk
        check(wait_until(lambda: os.path.exists(os.path.join(directory, "started"))),
              "closed output: the first command did not start")
        proc.stdout.close()
        with open(os.path.join(directory, "go"), "w"):
            pass
        try:
            proc.wait(timeout=GIVE_UP)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            check(False, "closed output: orvy did not end")
        out, err = seen.decode("utf-8", "replace"), proc.stderr.read().decode("utf-8", "replace")
        check(proc.returncode == 1, "closed output: exit status %r, not 1" % proc.returncode)
        with open(os.path.join(directory, "first")) as f:
            check(f.read() == "partial\ndone\n", "closed output: the finished target changed")
        check(not os.path.exists(os.path.join(directory, "second")),
              "closed output: the target being made when the output closed was kept")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return out, err


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvy", required=True)
    opts = parser.parse_args()
    orvy = os.path.abspath(opts.orvy)

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    # Each scenario's output is shown only when the scenario added a failure.
    scenarios = [(signal.Signals(sig).name, lambda sig=sig: interrupt_commands(orvy, sig, check))
                 for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
    scenarios += [("analysis", lambda: interrupt_analysis(orvy, check)),
                  ("nohup", lambda: ignored_hangup(orvy, check)),
                  ("closed output", lambda: closed_output(orvy, check))]
    outputs = []
    for what, scenario in scenarios:
        before = len(failures)
        out, err = scenario()
        if len(failures) > before:
            outputs.append((what, out, err))

    for what, out, err in outputs:
        print(f"--- {what}: stdout ---\n{out}--- stderr ---\n{err}")
    for what in failures:
        print("FAIL: " + what)
    print("interrupt_test.py: %s" % ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
