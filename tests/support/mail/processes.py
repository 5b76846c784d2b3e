"""Background processes of the test servers: start detached, stop by pid.

A pid read back from a state file may have been reused by the time we stop
it, so every signal is sent only after /proc shows the expected program.
"""

import json
import os
import selectors
import shutil
import signal
import subprocess
import time
from pathlib import Path

from waiting import WAIT_LIMIT_SECONDS


def start_detached(argv, log_path):
    """Starts a server that prints {"port": N} as its first line and keeps
    running in its own session after we exit. Returns (pid, port)."""
    with open(log_path, "ab") as log:
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
                                 start_new_session=True)
    line = _read_line(child.stdout, WAIT_LIMIT_SECONDS)
    child.stdout.close()
    try:
        return child.pid, json.loads(line)["port"]
    except (ValueError, KeyError, TypeError):
        child.kill()
        child.wait()
        raise RuntimeError(f"{argv[1]} did not report its port (got {line!r}); see {log_path}") from None


def _read_line(stream, seconds):
    with selectors.DefaultSelector() as selector:
        selector.register(stream, selectors.EVENT_READ)
        if not selector.select(seconds):
            return b""
    return stream.readline()


def _command_line(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def is_alive(pid):
    """True while the process exists and is not a zombie waiting for its reaper."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return False
    return fields[0] not in ("Z", "X")


def _children(pid):
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            if parent == pid:
                found.append(int(entry.name))
    return found


def any_alive(state):
    pids = [inst["pid"] for inst in state.get("instances", [])] + [state.get("token_server_pid")]
    return any(pid and is_alive(pid) for pid in pids)


def terminate_and_wait(targets):
    """targets: (pid, word its command line must contain). Sends SIGTERM to
    each and to its children at once, waits until all are gone, and kills what
    is left after a grace period. A Dovecot master told alone would wait about
    a second for its children; told together they all end within milliseconds."""
    pids = []
    for pid, expected in targets:
        if pid and is_alive(pid) and expected in _command_line(pid):
            pids += [pid, *_children(pid)]
    for pid in pids:
        _signal(pid, signal.SIGTERM)
    if not _wait_gone(pids, WAIT_LIMIT_SECONDS):
        for pid in pids:
            _signal(pid, signal.SIGKILL)
        _wait_gone(pids, WAIT_LIMIT_SECONDS)


def _signal(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


def _wait_gone(pids, seconds):
    deadline = time.monotonic() + seconds
    while any(is_alive(pid) for pid in pids):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)
