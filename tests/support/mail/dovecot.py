#!/usr/bin/env python3
"""A private Dovecot for tests, with everything under one folder.

    dovecot.py start --root DIR [--user NAME:PASSWORD]... [--token TOKEN:NAME]...
                     [--owner-pid PID]
    dovecot.py stop --root DIR
    dovecot.py seed --root DIR --user NAME --spec FILE
    dovecot.py set-uidvalidity --root DIR --user NAME --folder NAME --value N

With --owner-pid, a small watcher stops everything once that process has
ended, so a test program that crashes leaves no server behind.
`seed` writes the messages of a mailbox spec (see mailbox.py) into the
user's folders and prints the manifest of what it wrote as one JSON line.
`start` prints one JSON line describing the running server (ports, CA file,
users, tokens, pids) and returns; Dovecot and its token-check server keep
running until `stop`. Without --user the users are alice:alice-secret and
bob:bob-secret; without --token every user NAME has the token "NAME-token".

Two Dovecot instances serve one mail store: the main one (plain+STARTTLS and
implicit TLS with a certificate for localhost, 127.0.0.1 and ::1) and a second
one whose two listeners present a certificate for "wrong.example" only, signed
by the same CA. Dovecot picks certificates by local address or SNI name, never
by port, so a second instance is the only way to keep every port on 127.0.0.1.

When run as root, every Dovecot process runs as the `dovecot` account (Dovecot
refuses mail access as uid 0) and the files it writes are owned by it.
"""

import argparse
import json
import os
import pwd
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import dovecot_config  # noqa: E402
import mailbox  # noqa: E402
import processes  # noqa: E402
import test_ca  # noqa: E402
from waiting import WAIT_LIMIT_SECONDS  # noqa: E402

DEFAULT_USERS = [("alice", "alice-secret"), ("bob", "bob-secret")]
HOST = "127.0.0.1"
STATE_FILE = "state.json"
_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")
_START_ATTEMPTS = 5
_SOCKET_PATH_BUDGET = 70  # base_dir + Dovecot's longest socket name stays under 108 bytes


class DovecotError(RuntimeError):
    pass


def parse_user(text):
    name, sep, password = text.partition(":")
    if not sep or not _NAME.match(name):
        raise DovecotError(f"--user wants NAME:PASSWORD with a plain user name, got {name!r}")
    # The passwd-file format separates fields with ":" and records with line ends.
    if ":" in password or any(ord(c) < 0x20 for c in password):
        raise DovecotError(f"the password of {name} may not contain ':' or control characters")
    return name, password


def parse_token(text):
    token, sep, name = text.rpartition(":")
    if not sep or not token or not _NAME.match(name):
        raise DovecotError("--token wants TOKEN:NAME")
    return token, name


def mail_account():
    """(name, uid, gid) of the account every Dovecot process and mail file belongs to."""
    entry = pwd.getpwnam("dovecot") if os.geteuid() == 0 else pwd.getpwuid(os.geteuid())
    return entry.pw_name, entry.pw_uid, entry.pw_gid


def _can_traverse(stat, uid, gid):
    if stat.st_uid == uid:
        return bool(stat.st_mode & 0o100)
    if stat.st_gid == gid:
        return bool(stat.st_mode & 0o010)
    return bool(stat.st_mode & 0o001)


def _make_reachable(root, uid, gid):
    """Lets the mail account walk down to `root`. Only folders below the
    temporary folder that we own are widened (search permission for others);
    anything else that blocks the way is an error."""
    temp = Path(tempfile.gettempdir()).resolve()
    for folder in reversed(root.parents):
        info = folder.stat()
        if _can_traverse(info, uid, gid):
            continue
        if temp in folder.parents and info.st_uid == os.geteuid():
            folder.chmod(info.st_mode & 0o7777 | 0o001)
            continue
        raise DovecotError(f"the {pwd.getpwuid(uid).pw_name} account cannot reach {folder}; "
                           "use a root folder under the temporary folder")


def _chown_tree(path, uid, gid):
    os.chown(path, uid, gid)
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            os.chown(os.path.join(folder, name), uid, gid, follow_symlinks=False)


def _free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    try:
        for sock in sockets:
            sock.bind((HOST, 0))
        return [sock.getsockname()[1] for sock in sockets]
    finally:
        for sock in sockets:
            sock.close()


def _base_dir(root, stem):
    preferred = root / stem
    if len(str(preferred)) <= _SOCKET_PATH_BUDGET:
        return preferred, False
    return Path(tempfile.mkdtemp(prefix=f"qb-{stem}-")), True


def _read_greeting(port, timeout):
    with socket.create_connection((HOST, port), timeout=timeout) as sock:
        data = b""
        while not data.endswith(b"\n"):
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def _wait_until_ready(port, log_path):
    """Dovecot answers with a bare greeting until its auth process is up; wait
    for the greeting that carries capabilities, so tests see the normal one."""
    deadline = time.monotonic() + WAIT_LIMIT_SECONDS
    while time.monotonic() < deadline:
        try:
            if b"CAPABILITY" in _read_greeting(port, 2.0):
                return
        except OSError:
            pass
        time.sleep(0.05)
    raise DovecotError(f"Dovecot on port {port} did not become ready; log:\n{_tail(log_path)}")


def _tail(path, lines=30):
    try:
        return "\n".join(Path(path).read_text(errors="replace").splitlines()[-lines:])
    except OSError:
        return "(no log)"


def _run_dovecot(conf, base_dir, log_path):
    """Starts one instance; returns its master pid, or None when a port was taken.
    Its output goes to a file: the daemon it leaves behind would keep a pipe open."""
    startup_log = log_path.with_suffix(".startup.log")
    with open(startup_log, "w") as output_file:
        returncode = subprocess.run(["dovecot", "-c", str(conf)], stdin=subprocess.DEVNULL,
                                    stdout=output_file, stderr=subprocess.STDOUT).returncode
    if returncode != 0:
        output = _tail(startup_log) + "\n" + _tail(log_path)
        if "Address already in use" in output:
            return None
        raise DovecotError(f"Dovecot did not start ({conf}):\n{output.strip()}")
    return _read_pid_file(base_dir / "master.pid")


def _read_pid_file(path):
    # The daemon writes it after the starting process has returned.
    deadline = time.monotonic() + WAIT_LIMIT_SECONDS
    while time.monotonic() < deadline:
        try:
            return int(path.read_text().strip())
        except (OSError, ValueError):
            time.sleep(0.01)
    raise DovecotError(f"Dovecot started but wrote no {path}")


def _launch_instance(root, instance, account, users_file, oauth_file, started):
    """Writes the instance's config and starts it on fresh ports, trying again
    when another process took a port between choosing and binding it. The
    instance is added to `started` as soon as it runs, so a failure can stop it.
    Returns without waiting for its login service (see _wait_until_ready)."""
    base_dir, temporary = _base_dir(root, f"run-{instance.name}")
    log_path = root / "log" / f"{instance.name}.log"
    conf = root / f"{instance.name}.conf"
    for _ in range(_START_ATTEMPTS):
        ports = _free_ports(2)
        conf.write_text(dovecot_config.render(
            instance=instance, root=root, base_dir=base_dir, log_path=log_path, ports=ports,
            account=account, users_file=users_file, oauth_file=oauth_file))
        pid = _run_dovecot(conf, base_dir, log_path)
        if pid is not None:
            started.append({"pid": pid, "ports": ports, "conf": str(conf), "base_dir": str(base_dir),
                            "log": str(log_path), "temporary_base_dir": temporary})
            return
    raise DovecotError(f"no free ports for Dovecot after {_START_ATTEMPTS} attempts")


def _write_users(root, users):
    home_of = {name: root / "mail" / name for name, _ in users}
    users_file = root / "passwd"
    users_file.write_text("".join(f"{name}:{{PLAIN}}{password}::::::\n" for name, password in users))
    for home in home_of.values():
        for sub in ("cur", "new", "tmp"):
            (home / "Maildir" / sub).mkdir(parents=True, exist_ok=True)
    return users_file, {name: {"password": password, "home": str(home_of[name]),
                               "maildir": str(home_of[name] / "Maildir")} for name, password in users}


def _write_virtual_all_mail(root):
    folder = root / "virtual" / "All Mail"
    folder.mkdir(parents=True, exist_ok=True)
    # Every folder but Trash and Junk, as Gmail's all-mail view shows it.
    (folder / "dovecot-virtual").write_text("*\n-Trash\n-Trash/*\n-Junk\n-Junk/*\n  all\n")


def _start_token_server(root, tokens):
    tokens_file = root / "tokens.json"
    tokens_file.write_text(json.dumps(dict(tokens)))
    return processes.start_detached(
        [sys.executable, str(Path(__file__).resolve().parent / "token_server.py"), "--tokens", str(tokens_file)],
        log_path=root / "log" / "token-server.log")


_WATCH_INTERVAL = 0.2


def _start_watcher(root, owner_pid):
    with open(root / "log" / "watcher.log", "ab") as log:
        watcher = subprocess.Popen(
            [sys.executable, str(Path(__file__).resolve()), "watch", "--root", str(root),
             "--owner-pid", str(owner_pid)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
    return watcher.pid


def watch(root, owner_pid):
    """Waits until the servers were stopped or their owner is gone; stops
    them in the second case."""
    root = Path(root).resolve()
    while (root / STATE_FILE).exists():
        if not processes.is_alive(owner_pid):
            stop(root)
            return
        time.sleep(_WATCH_INTERVAL)


def start(root, users=None, tokens=None, owner_pid=None):
    """Starts the servers under `root` and returns the description `start` prints."""
    root = Path(root).resolve()
    if (root / STATE_FILE).exists() and processes.any_alive(_load_state(root)):
        raise DovecotError(f"a test Dovecot is already running in {root}; stop it first")
    users = list(users or DEFAULT_USERS)
    tokens = list(tokens or [(f"{name}-token", name) for name, _ in users])
    account = mail_account()
    (root / "log").mkdir(parents=True, exist_ok=True)
    pki = test_ca.make_test_pki(root)
    users_file, user_info = _write_users(root, users)
    _write_virtual_all_mail(root)
    token_pid, token_port = _start_token_server(root, tokens)
    state = {"token_server_pid": token_pid, "instances": []}
    try:
        oauth_file = root / "oauth2.conf.ext"
        oauth_file.write_text(dovecot_config.render_oauth2(f"http://{HOST}:{token_port}/introspect"))
        if os.geteuid() == 0:
            _make_reachable(root, account[1], account[2])
            _chown_tree(root, account[1], account[2])
        # Both instances start up side by side; only then is either waited for.
        for instance in (dovecot_config.Instance("main", pki["server"]),
                         dovecot_config.Instance("wrong-name", pki["wrong_name"])):
            _launch_instance(root, instance, account, users_file, oauth_file, state["instances"])
        for launched in state["instances"]:
            _wait_until_ready(launched["ports"][0], launched["log"])
    except BaseException:
        _stop_state(state)
        raise
    main, wrong = state["instances"]
    description = {
        "pid": main["pid"], "host": HOST,
        "imap_port": main["ports"][0], "imaps_port": main["ports"][1],
        "imaps_wrong_name_port": wrong["ports"][1], "starttls_wrong_name_port": wrong["ports"][0],
        "ca_cert": str(pki["ca"][0]), "root": str(root), "users": user_info,
        "tokens": {token: name for token, name in tokens},
        "token_server_pid": token_pid, "wrong_name_pid": wrong["pid"],
    }
    state["description"] = description
    (root / STATE_FILE).write_text(json.dumps(state, indent=2))
    if owner_pid:
        _start_watcher(root, owner_pid)
    return description


def _load_state(root):
    try:
        return json.loads((Path(root) / STATE_FILE).read_text())
    except (OSError, ValueError) as error:
        raise DovecotError(f"no test Dovecot state in {root}: {error}") from None


def _stop_state(state):
    targets = [(inst["pid"], "dovecot") for inst in state.get("instances", [])]
    if state.get("token_server_pid"):
        targets.append((state["token_server_pid"], "token_server.py"))
    processes.terminate_and_wait(targets)
    for instance in state.get("instances", []):
        if instance.get("temporary_base_dir"):
            processes.remove_tree(instance["base_dir"])


def stop(root):
    """Stops Dovecot and the token server of `root` and waits until they are gone."""
    root = Path(root).resolve()
    _stop_state(_load_state(root))
    (root / STATE_FILE).unlink()


def seed(root, user, spec):
    """Writes `spec` into the Maildir of `user`; returns the manifest."""
    users = _load_state(root)["description"]["users"]
    if user not in users:
        raise DovecotError(f"no user {user!r} on this test Dovecot")
    maildir = Path(users[user]["maildir"])
    try:
        manifest = mailbox.write_maildir(maildir, spec)
    except (mailbox.SpecError, KeyError, TypeError, ValueError) as error:
        raise DovecotError(f"bad mailbox spec: {error!r}") from None
    if os.geteuid() == 0:
        _, uid, gid = mail_account()
        _chown_tree(maildir, uid, gid)
    return manifest


def set_uidvalidity(root, user, folder, value):
    """Gives `folder` of `user` a new UIDVALIDITY (doveadm as the mail account)."""
    state = _load_state(root)
    conf = state["instances"][0]["conf"]
    _, uid, gid = mail_account()
    identity = {"user": uid, "group": gid, "extra_groups": []} if os.geteuid() == 0 else {}
    done = subprocess.run(["doveadm", "-c", conf, "mailbox", "update", "-u", user,
                           "--uid-validity", str(int(value)), folder],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, **identity)
    if done.returncode != 0:
        raise DovecotError(f"doveadm mailbox update failed: {done.stderr.strip()}")


def main(argv=None):
    parser = argparse.ArgumentParser(description="A private Dovecot for tests.")
    commands = parser.add_subparsers(dest="command", required=True)
    start_cmd = commands.add_parser("start")
    start_cmd.add_argument("--root", required=True)
    start_cmd.add_argument("--user", action="append", type=parse_user, default=[])
    start_cmd.add_argument("--token", action="append", type=parse_token, default=[])
    start_cmd.add_argument("--owner-pid", type=int)
    watch_cmd = commands.add_parser("watch")
    watch_cmd.add_argument("--root", required=True)
    watch_cmd.add_argument("--owner-pid", type=int, required=True)
    stop_cmd = commands.add_parser("stop")
    stop_cmd.add_argument("--root", required=True)
    seed_cmd = commands.add_parser("seed")
    seed_cmd.add_argument("--root", required=True)
    seed_cmd.add_argument("--user", required=True)
    seed_cmd.add_argument("--spec", required=True, help="JSON file, or - for standard input")
    uidvalidity_cmd = commands.add_parser("set-uidvalidity")
    uidvalidity_cmd.add_argument("--root", required=True)
    uidvalidity_cmd.add_argument("--user", required=True)
    uidvalidity_cmd.add_argument("--folder", required=True)
    uidvalidity_cmd.add_argument("--value", required=True, type=int)
    args = parser.parse_args(argv)
    try:
        if args.command == "start":
            print(json.dumps(start(args.root, args.user, args.token, args.owner_pid)), flush=True)
        elif args.command == "watch":
            watch(args.root, args.owner_pid)
        elif args.command == "stop":
            stop(args.root)
        elif args.command == "seed":
            spec_text = sys.stdin.read() if args.spec == "-" else Path(args.spec).read_text(encoding="utf-8")
            print(json.dumps(seed(args.root, args.user, json.loads(spec_text)), ensure_ascii=False), flush=True)
        else:
            set_uidvalidity(args.root, args.user, args.folder, args.value)
    except (DovecotError, OSError, ValueError) as error:
        print(f"dovecot.py {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
