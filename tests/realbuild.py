"""What the real-build scripts share: checks that are counted, fixture trees, runs of orvy
(the native binary, or with --wine the Windows one) and the commands a run announced. Each
script calls main() with its body."""

import argparse
import os
import re
import shutil
import subprocess
import sys

import wine

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def files_below(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, names in os.walk(root) for f in names)


def newest_time(root):
    """The latest modification time (ns) of any file in the tree, links' own included."""
    return max(os.stat(os.path.join(root, f), follow_symlinks=False).st_mtime_ns
               for f in files_below(root))


def edit(root, name, text):
    """Rewrites a file and dates it one millisecond after the newest file of the tree: the
    build compares times at the file system's precision, and a date of the clock's could
    equal the last build's own on a fast machine."""
    path = os.path.join(root, name)
    with open(path, "w") as f:
        f.write(text)
    t = newest_time(root) + 1000000
    os.utime(path, ns=(t, t))


def run_orvy(orvy, root, *args):
    """Runs orvy in root; shows its output when it fails."""
    r = subprocess.run([orvy, *args], cwd=root, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
    return r


def run_either(opts, root, args):
    """Runs opts.orvy in root, under wine when opts.wine, with standard input closed. Returns
    the status and the standard output, its line ends made "\\n"."""
    command = (wine.command(opts.orvy) if opts.wine else [opts.orvy]) + args
    env = wine.environment() if opts.wine else dict(os.environ)
    r = subprocess.run(command, cwd=root, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
    return r.returncode, r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def announced(stdout):
    """The (rule, first target) of every command announced."""
    return {(m[1], m[2]) for m in re.finditer(r"^\[ ?\d+%\] (\S+) (\S+) ", stdout, re.M)}


def missing_tool(tools):
    """Whether one of `tools` is not found on PATH, which is said: the script is skipped."""
    for tool in tools:
        if not shutil.which(tool):
            print(f"{tool} not found: skipped")
            return True
    return False


def main(body, tools=(), wine_option=False):
    """Runs body(orvy), or with wine_option body(opts), opts holding orvy and whether --wine
    was given; exits 77 when one of `tools` is missing (without running body), else 1 when a
    check failed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvy", required=True)
    if wine_option:
        parser.add_argument("--wine", action="store_true")
    opts = parser.parse_args()
    opts.orvy = os.path.abspath(opts.orvy)
    if missing_tool(tools):
        sys.exit(77)
    body(opts if wine_option else opts.orvy)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)
