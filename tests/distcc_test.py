#!/usr/bin/env python3
"""examples/calc built with distcc and with ccache, the real Debian programs (POSIX only).

Usage: distcc_test.py --orvy BUILD/orvy [--keep]

1. distcc: a distccd of our own listens on 127.0.0.1 only, on a free port. A copy of the
   example built with -s "CC=distcc gcc", DISTCC_HOSTS naming that daemon and
   DISTCC_FALLBACK=0 (a compile that cannot be sent fails rather than running here) is
   announced like a plain build, the daemon's log shows each of the five compiles done
   there, and the program is the same file as that of a plain build.
2. ccache: with a private CCACHE_DIR and -s "CC=ccache gcc", a build after `orvy -c clean`
   takes all five compiles from the cache (ccache's statistics count five hits), and the
   program is again the same.
3. Both: ccache in front, distcc behind it through CCACHE_PREFIX. The first build sends the
   five compiles to the daemon; a clean rebuild takes them from the cache and sends none.

The daemon is stopped by its process id at the end. Skipped (77) when a tool is missing.
"""
import os
import pwd
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from example_test import Failure, copy_example, example_main  # noqa: E402

SOURCES = ["lib/eval.c", "lib/print.c", "app/main.c", "app/lexer.c", "app/parse.c"]
# Only a daemon that never comes up waits this long.
GIVE_UP = 60


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            return True
    except OSError:
        return False


class Daemon:
    """distccd on 127.0.0.1; as root it drops to user distccd, which must be able to write
    its log and pid file."""

    def __init__(self, top):
        self.dir = os.path.join(top, "distccd")
        os.makedirs(self.dir)
        # mkdtemp's directory is the owner's alone; the daemon's user must reach its own.
        os.chmod(top, 0o755)
        if os.getuid() == 0:
            try:
                os.chown(self.dir, pwd.getpwnam("distccd").pw_uid, -1)
            except KeyError:
                pass
        self.log = os.path.join(self.dir, "log")
        self.pidfile = os.path.join(self.dir, "pid")
        self.port = free_port()
        self.errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["distccd", "--daemon", "--no-detach", "--allow", "127.0.0.1", "--listen",
             "127.0.0.1", "--port", str(self.port), "--log-file", self.log,
             "--log-level", "info", "--pid-file", self.pidfile, "--jobs", "4"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)
        deadline = time.monotonic() + GIVE_UP
        while not (os.path.exists(self.pidfile) and answers(self.port)):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                self.proc.wait()
                self.errors.seek(0)
                raise Failure("distccd did not start: " + self.errors.read().decode())
            time.sleep(0.05)

    def compiles(self):
        """The sources the daemon compiled, as its log names them."""
        with open(self.log, errors="replace") as f:
            return re.findall(r"COMPILE_OK .* (\S+\.c)$", f.read(), re.M)

    def stop(self):
        with open(self.pidfile) as f:
            pid = int(f.read().split()[0])
        os.kill(pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=GIVE_UP)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            self.proc.wait()


def build(orvy, tree, env, *args):
    proc = subprocess.run([orvy, "-c", "-j4", *args], cwd=tree, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        raise Failure(f"orvy -c -j4 {' '.join(args)} in {tree}: status {proc.returncode}\n"
                      f"--- stdout\n{proc.stdout}--- stderr\n{proc.stderr}")
    return proc.stdout


def program(tree):
    with open(os.path.join(tree, "app", "calc"), "rb") as f:
        return f.read()


def hits(env):
    """Cache hits since the statistics were last zeroed."""
    stats = subprocess.run(["ccache", "--print-stats"], env=env, capture_output=True,
                           text=True, check=True, timeout=60).stdout
    values = dict(line.split("\t", 1) for line in stats.splitlines() if "\t" in line)
    return int(values.get("direct_cache_hit", 0)) + int(values.get("preprocessed_cache_hit", 0))


def new_tree(top, name):
    tree = os.path.join(top, name)
    copy_example(tree)
    return tree


def check(orvy, top):
    base = {k: v for k, v in os.environ.items()
            if not k.startswith(("DISTCC_", "CCACHE_")) and k not in ("MAKEFLAGS", "MFLAGS")}
    plain_tree = new_tree(top, "plain")
    build(orvy, plain_tree, base)
    plain = program(plain_tree)

    daemon = Daemon(top)
    try:
        distcc_dir = os.path.join(top, "distcc-client")
        os.makedirs(distcc_dir)
        distcc = dict(base, DISTCC_HOSTS=f"127.0.0.1:{daemon.port}/4", DISTCC_FALLBACK="0",
                      DISTCC_DIR=distcc_dir)

        # 1. distcc alone.
        tree = new_tree(top, "distcc")
        build(orvy, tree, distcc, "-s", "CC=distcc gcc")
        if sorted(daemon.compiles()) != sorted(SOURCES):
            raise Failure(f"distccd compiled {daemon.compiles()}, not {SOURCES}")
        if program(tree) != plain:
            raise Failure("the program built with distcc differs from the plain build's")

        # 2. ccache alone: the clean rebuild comes from the cache.
        cache = dict(base, CCACHE_DIR=os.path.join(top, "ccache"))
        tree = new_tree(top, "ccache")
        build(orvy, tree, cache, "-s", "CC=ccache gcc")
        build(orvy, tree, cache, "clean")
        subprocess.run(["ccache", "-z"], env=cache, capture_output=True, check=True, timeout=60)
        build(orvy, tree, cache, "-s", "CC=ccache gcc")
        if hits(cache) != len(SOURCES):
            raise Failure(f"the rebuild after clean had {hits(cache)} cache hits, "
                          f"not {len(SOURCES)}")
        if program(tree) != plain:
            raise Failure("the program built with ccache differs from the plain build's")

        # 3. ccache in front of distcc.
        both = dict(distcc, CCACHE_DIR=os.path.join(top, "ccache-distcc"),
                    CCACHE_PREFIX="distcc")
        tree = new_tree(top, "both")
        sent = len(daemon.compiles())
        build(orvy, tree, both, "-s", "CC=ccache gcc")
        if len(daemon.compiles()) - sent != len(SOURCES):
            raise Failure(f"ccache sent {len(daemon.compiles()) - sent} compiles to distccd, "
                          f"not {len(SOURCES)}")
        build(orvy, tree, both, "clean")
        subprocess.run(["ccache", "-z"], env=both, capture_output=True, check=True, timeout=60)
        sent = len(daemon.compiles())
        build(orvy, tree, both, "-s", "CC=ccache gcc")
        if hits(both) != len(SOURCES) or len(daemon.compiles()) != sent:
            raise Failure(f"the cached rebuild had {hits(both)} hits and sent "
                          f"{len(daemon.compiles()) - sent} compiles")
        if program(tree) != plain:
            raise Failure("the program built with ccache and distcc differs")
    finally:
        daemon.stop()


if __name__ == "__main__":
    sys.exit(example_main(("gcc", "ar", "yacc", "distcc", "distccd", "ccache"),
                          "orvy-distcc-", check))
