"""How the tests start a Windows program under wine: the command and the environment.

wine places every process it starts at fixed low addresses, among them the page of shared
user data. With the kernel's address-space randomisation, about one start in a thousand or
two finds that page taken ("wine: failed to map the shared user data"); the new process
dies, and the program that started it sees CreateProcess fail with "Internal error.". A
build that starts 2,000 commands meets that most of the time. Started without
randomisation (setarch -R), which every child inherits, wine always finds its addresses
free.
"""
import os
import platform
import shutil

_SETARCH = shutil.which("setarch")
LAUNCH = [_SETARCH, platform.machine(), "-R", "wine"] if _SETARCH else ["wine"]


def command(program, *args):
    """The command line that runs `program` under wine."""
    return LAUNCH + [program, *args]


def environment(env=None):
    """A copy of `env` (default: ours) without wine's own chatter on standard error and
    without its Mono and Gecko install prompts."""
    env = dict(os.environ if env is None else env)
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    return env
