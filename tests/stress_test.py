#!/usr/bin/env python3
"""Stress test of process execution through the real orvy binary.

Usage: stress_test.py --orvy PATH [--wine]

1. 2,000 independent targets at -j 64: every command runs exactly once, the closing count
   is exact, and no slot is lost (a lost slot hangs the run or ends it with
   "no slots for child!").
2. At -j 99 no more than 64 commands ever overlap (POSIX: the commands log their start
   and end with O_APPEND writes, which never interleave).
3. Targets sharing a KIV_SEMAPHORE never overlap, while other targets run beside them.

After every run no script file is left behind, and natively no command inherits a file
descriptor of orvy's beyond the standard three.

With --wine the Windows binary runs under wine; there 64 cmd.exe children appending to one
shared log can fail with a sharing violation, so part 2 logs natively only and checks its
overlap there. Under wine the script-file check looks at the prefix's Temp directory, which
other wine tests share: ctest runs this test on its own.

A part whose run ends in "spawn: ..." under wine, where a child that wine fails to start is
a fault of wine's (see wine.py), is run once more in a fresh directory; a second such end
fails the test, as does every other failure at once.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import wine


def script_files(opts, directory):
    """The script files orvy may have left: in the run's own TMPDIR natively; under wine,
    which sets TEMP itself, in the prefix's Temp directory of every user."""
    if not opts.wine:
        return set(glob.glob(os.path.join(directory, "scripts", "*")))
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return set(glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "kiv*cmd*.bat")))


def run(opts, c, directory, args, timeout):
    command = wine.command(opts.orvy, *args) if opts.wine else [opts.orvy] + args
    if opts.wine:
        env = wine.environment()
    else:
        env = dict(os.environ)
        os.makedirs(os.path.join(directory, "scripts"), exist_ok=True)
        env["TMPDIR"] = os.path.join(directory, "scripts")
    before = script_files(opts, directory)
    proc = subprocess.run(command, cwd=directory, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    left = sorted(script_files(opts, directory) - before)
    err = proc.stderr.decode("utf-8", "replace")
    if opts.wine and proc.returncode == 1 and err.startswith("spawn: "):
        c.spawn_failed = True
    # The script of a command that was still running when a failed spawn ended the run is
    # left behind by design.
    if not c.spawn_failed:
        c.check(not left, "%s: script files left behind: %s" % (args[-2], left[:5]))
    out = proc.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    return proc.returncode, out, err


def lines_of(path):
    """The lines of `path` that hold more than white space; none when it was never written."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    return [l.strip() for l in data.decode("utf-8", "replace").splitlines() if l.strip()]


class Checker:
    def __init__(self):
        self.failures = 0
        self.spawn_failed = False  # a run ended because wine could not start a child

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            print("FAIL: " + what)
        return ok


def max_overlap(entries):
    """The largest number of commands between their start and end lines at one time."""
    running = best = 0
    for entry in entries:
        kind = entry.split()[0]
        running += 1 if kind == "start" else -1
        best = max(best, running)
    return best


def logged(wine, log, body, pause):
    """A command text that logs its start and end around `body`."""
    if wine:
        return "echo start $(<)>>%s\n%s\necho end $(<)>>%s\n" % (log, body, log)
    return "echo start $(<) >> %s\n%s\nsleep %s\necho end $(<) >> %s\n" % (
        log, body, pause, log)


def part_many(opts, c, directory):
    count = 2000
    names = ["t%d" % i for i in range(count)]
    body = "echo x>> $(<)" if opts.wine else "echo x >> $(<)"
    # Each command lists the descriptors ls has: the three standard ones it inherited
    # through the shell (orvy is started with no others) and the directory it reads. Any
    # other was handed down by orvy. (The shell's own list would race with its closing of
    # the substitution's pipe.)
    count_fds = not opts.wine and os.path.isdir("/proc/self/fd")
    if count_fds:
        body += "\necho `ls /proc/self/fd` >> fds.log"
    text = body + "\n" if opts.wine else logged(False, "many.log", body, "0.01")
    rules = ["actions Make\n{\n%s}\n" % text]
    rules += ["Make %s ;\n" % n for n in names]
    rules.append("NotFile all ;\nDepends all : %s ;\n" % " ".join(names))
    with open(os.path.join(directory, "many.kiv"), "w") as f:
        f.write("".join(rules))
    status, out, err = run(opts, c, directory, ["-j64", "-f", "many.kiv", "all"], 900)
    c.check(status == 0, "2,000 targets: exit status %d, stderr %r" % (status, err[-500:]))
    c.check("...updated 2000 targets...\n" in out, "2,000 targets: closing count missing")
    c.check("failed" not in out and "no slots" not in out, "2,000 targets: failures shown")
    announced = sum(1 for l in out.splitlines() if l.startswith("[") and "] Make t" in l)
    c.check(announced == count, "2,000 targets: %d announcements" % announced)
    once = [n for n in names if lines_of(os.path.join(directory, n)) == ["x"]]
    c.check(len(once) == count, "2,000 targets: %d built exactly once" % len(once))
    if not opts.wine:
        overlap = max_overlap(lines_of(os.path.join(directory, "many.log")))
        c.check(1 < overlap <= 64, "2,000 targets at -j64: overlap %d" % overlap)
    if count_fds:
        fds = lines_of(os.path.join(directory, "fds.log"))
        c.check(len(fds) == count and set(fds) == {"0 1 2 3"},
                "2,000 targets: descriptor lists %s in %d commands" % (sorted(set(fds)), len(fds)))


def part_limit(opts, c, directory):
    names = ["u%d" % i for i in range(200)]
    rules = ["actions Wait\n{\n%s}\n" % logged(False, "limit.log", ": $(<)", "0.2")]
    rules += ["Wait %s ;\n" % n for n in names]
    rules.append("NotFile all ;\nDepends all : %s ;\n" % " ".join(names))
    with open(os.path.join(directory, "limit.kiv"), "w") as f:
        f.write("".join(rules))
    status, out, err = run(opts, c, directory, ["-j99", "-f", "limit.kiv", "all"], 300)
    c.check(status == 0, "-j99: exit status %d, stderr %r" % (status, err[-500:]))
    entries = lines_of(os.path.join(directory, "limit.log"))
    c.check(len(entries) == 400, "-j99: %d log lines" % len(entries))
    overlap = max_overlap(entries)
    c.check(1 < overlap <= 64, "-j99: %d commands overlapped" % overlap)


def part_semaphore(opts, c, directory):
    held = ["s%d" % i for i in range(150)]
    free = ["f%d" % i for i in range(150)]
    body = "rem $(<)" if opts.wine else ": $(<)"
    rules = ["actions Held\n{\n%s}\n" % logged(opts.wine, "sem.log", body, "0.01")]
    rules.append("actions Free\n{\n%s\n}\n" % ("echo x>> $(<)" if opts.wine else "echo x >> $(<)"))
    # Interleaved, so that the free targets are ready while the semaphore is held.
    for h, f in zip(held, free):
        rules.append("Held %s ;\nFree %s ;\n" % (h, f))
    rules.append("KIV_SEMAPHORE on %s = the-lock ;\n" % " ".join(held))
    rules.append("NotFile all ;\nDepends all : %s ;\n" %
                 " ".join(x for pair in zip(held, free) for x in pair))
    with open(os.path.join(directory, "sem.kiv"), "w") as f:
        f.write("".join(rules))
    status, out, err = run(opts, c, directory, ["-j64", "-f", "sem.kiv", "all"], 600)
    c.check(status == 0, "semaphore: exit status %d, stderr %r" % (status, err[-500:]))
    c.check("...updated 300 targets...\n" in out, "semaphore: closing count missing")
    entries = lines_of(os.path.join(directory, "sem.log"))
    # Only one holder at a time: every start is followed by that target's own end.
    pairs_ok = True
    seen = []
    for i in range(0, len(entries), 2):
        pair = entries[i:i + 2]
        if len(pair) != 2 or pair[0].split() != ["start", pair[1].split()[1]] or \
                pair[1].split()[0] != "end":
            pairs_ok = False
            print("overlap near log line %d: %r" % (i, pair))
            break
        seen.append(pair[0].split()[1])
    c.check(pairs_ok, "semaphore holders overlapped")
    c.check(sorted(seen) == sorted(held), "semaphore: %d of %d holders logged once" %
            (len(set(seen)), len(held)))
    c.check(all(lines_of(os.path.join(directory, f)) == ["x"] for f in free),
            "semaphore: free targets not built exactly once")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orvy", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    opts = parser.parse_args()
    opts.orvy = os.path.abspath(opts.orvy)

    parts = [part_many, part_semaphore] if opts.wine else [part_many, part_limit, part_semaphore]
    failures = 0
    directory = tempfile.mkdtemp(prefix="orvy-stress-")
    try:
        for part in parts:
            for attempt in (1, 2):
                c = Checker()
                part(opts, c, tempfile.mkdtemp(prefix=part.__name__ + "-", dir=directory))
                if not c.spawn_failed or attempt == 2:
                    break
                print("%s: wine could not start a child; running the part once more" %
                      part.__name__)
            failures += c.failures
    finally:
        if opts.keep:
            print("kept " + directory)
        else:
            shutil.rmtree(directory, ignore_errors=True)
    print("%s: %s" % (os.path.basename(sys.argv[0]), "FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
