#!/usr/bin/python3
"""Runs one end-to-end case of orvy (see tests/README.md for the format).

Usage: run_case.py --orvy PATH [--wine] [--keep] CASEFILE

Exit status: 0 when stdout and the exit status match, 1 when they do not (both
outputs and a unified diff are printed), 77 when the case is for the other
platform, 2 when the case file itself is malformed.
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import wine

SKIP = 77
# Only a hung run takes this long: the largest cases take seconds alone and under a minute on
# a loaded machine with the sanitizers.
TIMEOUT = 300
KINDS = ("file", "file-noeol", "repeat", "stdin", "stdout", "stdout-noeol", "status", "end")
PLATFORMS = ("posix", "win32")

# orvy ends a run that took more than 10 s with this line, so whether it appears depends on
# the machine's speed and load, which no expected output can know.
ELAPSED = re.compile(rb"(?:\A|(?<=\n))\.\.\.finished in (\d+ (hr|min|sec) )+\n\Z")
ELAPSED_AFTER = 10


def split_platform(word, where, lineno):
    """Splits "stdout@win32" into ("stdout", "win32"); a word without "@" is for every
    platform (None)."""
    kind, at, platform = word.partition("@")
    if not at:
        return kind, None
    if platform not in PLATFORMS:
        raise CaseError(f"{where}:{lineno}: {word!r}: the platform after @ must be "
                        f"{' or '.join(PLATFORMS)}")
    return kind, platform


class CaseError(Exception):
    pass


class Case:
    def __init__(self):
        self.args = []
        self.platform = None
        self.env = {}
        self.files = []          # (name, bytes) in the order they appear
        self.stdin = b""
        self.stdout = b""
        self.status = 0
        self.registry = []       # (key, name, type, data) added before a run under wine


def parse_case(data, where, here):
    """Parses the bytes of a case file for the platform `here`. Section bodies stay bytes,
    verbatim. Header lines and sections marked for the other platform are checked and
    dropped; one marked for `here` takes the place of its unmarked counterpart."""
    case = Case()
    lines = data.splitlines(keepends=True)
    # Single-valued items seen, as (kind, platform): each may be given once per platform.
    seen = set()
    # The env values and fixture names given for every platform, which a marked one replaces.
    env_marked = set()
    files_marked = set()
    i = 0
    # Header lines, up to the first section.
    while i < len(lines) and not lines[i].startswith(b"=== "):
        text = lines[i].decode("utf-8").rstrip("\r\n")
        i += 1
        stripped = text.strip()
        if not stripped or stripped.startswith("#"):
            continue
        key, sep, value = text.partition(":")
        if not sep:
            raise CaseError(f"{where}:{i}: not a header line: {text!r}")
        key, platform = split_platform(key.strip(), where, i)
        value = value.strip()
        if platform and key not in ("args", "env"):
            raise CaseError(f"{where}:{i}: only args and env can be marked for a platform")
        if key in ("args",):
            if (key, platform) in seen:
                raise CaseError(f"{where}:{i}: second {key} line")
            seen.add((key, platform))
        if platform not in (None, here):
            if key == "env" and "=" not in value:
                raise CaseError(f"{where}:{i}: env needs NAME=value")
            continue
        if key == "args":
            if platform or ("args", here) not in seen:
                case.args = shlex.split(value)
        elif key == "platform":
            if value not in ("posix", "win32"):
                raise CaseError(f"{where}:{i}: platform must be posix or win32")
            case.platform = value
        elif key == "env":
            name, eq, val = value.partition("=")
            if not eq or not name:
                raise CaseError(f"{where}:{i}: env needs NAME=value")
            if platform:
                env_marked.add(name)
                case.env[name] = val
            elif name not in env_marked:
                case.env[name] = val
        elif key == "registry":
            words = shlex.split(value)
            if len(words) != 4:
                raise CaseError(f"{where}:{i}: registry needs KEY NAME TYPE DATA")
            case.registry.append(tuple(words))
        else:
            raise CaseError(f"{where}:{i}: unknown header {key!r}")

    files = []  # (name, platform, text)
    last_file = None  # what a repeat section continues: the index in files, -1 when dropped
    while i < len(lines):
        head = lines[i].decode("utf-8").rstrip("\r\n")
        lineno = i + 1
        i += 1
        words = head[4:].split(None, 1)
        kind, platform = split_platform(words[0] if words else "", where, lineno)
        name = words[1].strip() if len(words) > 1 else ""
        if kind not in KINDS:
            raise CaseError(f"{where}:{lineno}: unknown section {head!r}")
        if kind in ("end", "repeat") and platform:
            raise CaseError(f"{where}:{lineno}: {kind} sections cannot be marked for a platform")
        body = []
        while i < len(lines) and not lines[i].startswith(b"=== "):
            body.append(lines[i])
            i += 1
        text = b"".join(body)
        if kind.endswith("-noeol"):
            if text.endswith(b"\r\n"):
                text = text[:-2]
            elif text.endswith(b"\n"):
                text = text[:-1]
            kind = kind[:-len("-noeol")]
        if kind == "file":
            if not name:
                raise CaseError(f"{where}:{lineno}: file section needs a name")
            if (kind, name, platform) in seen:
                raise CaseError(f"{where}:{lineno}: second file section for {name}")
            seen.add((kind, name, platform))
            if platform == here:
                files_marked.add(name)
            last_file = -1
            if platform in (None, here):
                files.append((name, platform, text))
                last_file = len(files) - 1
            continue
        if kind == "repeat":
            if last_file is None:
                raise CaseError(f"{where}:{lineno}: a repeat section follows a file section")
            if not name.isdigit():
                raise CaseError(f"{where}:{lineno}: repeat needs a count")
            if last_file >= 0:
                fname, fplatform, ftext = files[last_file]
                files[last_file] = (fname, fplatform, ftext + text * int(name))
            continue
        last_file = None
        if kind == "end":
            continue
        if name:
            raise CaseError(f"{where}:{lineno}: {kind} section takes no name")
        if (kind, platform) in seen:
            raise CaseError(f"{where}:{lineno}: second {kind} section")
        seen.add((kind, platform))
        # The unmarked section yields to one for this platform, before or after it.
        if platform not in (None, here) or (platform is None and (kind, here) in seen):
            continue
        if kind == "stdin":
            case.stdin = text
        elif kind == "stdout":
            case.stdout = text
        elif kind == "status":
            try:
                case.status = int(text.decode("utf-8").strip())
            except ValueError:
                raise CaseError(f"{where}:{lineno}: status must be a number")
    case.files = [(name, text) for name, platform, text in files
                  if platform or name not in files_marked]
    return case


def without_elapsed(out, took, expected):
    """`out` without its closing elapsed-time line, which is accepted only from a run that
    really took that long (the runner's clock starts before orvy's and stops after it), so
    that a run printing it too early still fails."""
    elapsed = ELAPSED.search(out)
    if elapsed and took > ELAPSED_AFTER - 1 and not ELAPSED.search(expected):
        return out[:elapsed.start()]
    return out


def write_fixtures(root, files):
    for name, text in files:
        if os.path.isabs(name) or ".." in name.replace("\\", "/").split("/"):
            raise CaseError(f"fixture name {name!r} leaves the case directory")
        path = os.path.join(root, name)
        parent = os.path.dirname(path)
        if parent:
            os.makedirs(parent, exist_ok=True)
        with open(path, "wb") as f:
            f.write(text)


def run(command, cwd, env, stdin):
    """Runs `command` in its own process group, so that on a timeout the commands it
    started die with it and cannot hold the output pipes open."""
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(stdin, timeout=TIMEOUT)
        return out, err, proc.returncode, False
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        out, err = proc.communicate()
        return out or b"", err or b"", None, True


def show(title, data):
    print(f"--- {title} ---")
    sys.stdout.write(data.decode("utf-8", "replace"))
    if data and not data.endswith(b"\n"):
        print("\n(no newline at end)")


def main():
    parser = argparse.ArgumentParser(description="Run one orvy end-to-end case.")
    parser.add_argument("--orvy", required=True, help="the orvy binary to run")
    parser.add_argument("--wine", action="store_true", help="run a Windows binary under wine")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory")
    parser.add_argument("case", help="the .case file")
    opts = parser.parse_args()

    here = "win32" if opts.wine else "posix"
    try:
        with open(opts.case, "rb") as f:
            case = parse_case(f.read(), opts.case, here)
    except (CaseError, UnicodeDecodeError, ValueError) as e:
        print(f"malformed case: {e}")
        return 2

    if case.platform is not None and case.platform != here:
        print(f"skipped: case is for {case.platform}")
        return SKIP

    binary = os.path.abspath(opts.orvy)
    command = wine.command(binary, *case.args) if opts.wine else [binary] + case.args
    env = wine.environment() if opts.wine else dict(os.environ)
    # Run from make (make test, make -jN check), orvy would take make's jobserver and its
    # warnings; a case sees make only through its own env: lines.
    for name in ("MAKEFLAGS", "MFLAGS"):
        env.pop(name, None)
    env.update(case.env)

    if opts.wine:
        for key, name, kind, data in case.registry:
            added = subprocess.run(wine.command("reg", "add", key, "/v", name, "/t", kind,
                                                "/d", data, "/f"), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if added.returncode != 0:
                print(f"cannot add registry value {key}\\{name}")
                return 1

    root = tempfile.mkdtemp(prefix="orvy-case-")
    try:
        try:
            write_fixtures(root, case.files)
        except CaseError as e:
            print(f"malformed case: {e}")
            return 2
        try:
            started = time.monotonic()
            out, err, status, timed_out = run(command, root, env, case.stdin)
            took = time.monotonic() - started
        except OSError as e:
            print(f"cannot run {command[0]}: {e}")
            return 1
        if opts.wine:
            out = out.replace(b"\r\n", b"\n")
        out = without_elapsed(out, took, case.stdout)

        if not timed_out and out == case.stdout and status == case.status:
            return 0

        print(f"FAIL {opts.case}")
        print("command: " + " ".join(shlex.quote(a) for a in command))
        print(f"directory: {root}" + ("" if opts.keep else " (removed)"))
        if timed_out:
            print(f"timed out after {TIMEOUT} s")
        elif status != case.status:
            print(f"exit status {status}, expected {case.status}")
        show("expected stdout", case.stdout)
        show("actual stdout", out)
        if err:
            show("stderr", err)
        if out != case.stdout:
            print("--- diff ---")
            diff = difflib.unified_diff(
                case.stdout.decode("utf-8", "replace").splitlines(keepends=True),
                out.decode("utf-8", "replace").splitlines(keepends=True),
                "expected", "actual")
            for line in diff:
                sys.stdout.write(line if line.endswith("\n") else line + "\n\\ No newline at end of file\n")
        return 1
    finally:
        if not opts.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
