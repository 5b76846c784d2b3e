#!/usr/bin/env python3
"""Jobs through the command layer (qb-invoke) against a private Dovecot, as
the main page drives them: run_preflight, start_job, get_live_progress until
the end, then the result, the report and the files on disk; and a quit while
a job runs.

    qb_invoke_jobs_test.py QB_INVOKE MAIL_HELPER_DIR [CASE...]

With CASE names (the words before " - " in the output), only those run.
"""

import email
import imaplib
import json
import mailbox
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gmail_proxy import GmailProxy  # noqa: E402
from lying_source import LyingSource  # noqa: E402

PROGRAM = sys.argv[1]
HELPERS = Path(sys.argv[2])
# After the standard library: the helpers hold a module called mailbox.
sys.path.append(str(HELPERS))
from waiting import WAIT_LIMIT_SECONDS, eventually  # noqa: E402

DOVECOT = [sys.executable, str(HELPERS / "dovecot.py")]

NO_CHECK = "The mailbox check is missing or belongs to another account. Please run the check (step 3) again."
FOLDERS_CHANGED = "The selected folders do not match the last check. Please run the check (step 3) again."
RUNNING = "A job is already running."
STOPPED_LINE = "Job stopped by user. Already copied/saved messages are kept."
UNLABELLED_QUERY = "has:nouserlabels -in:inbox -in:sent -in:drafts -in:chats -in:spam -in:trash"


def options(**changes):
    base = {"fullMailboxCopy": True, "preserveFolderStructure": True, "automapCommonFolders": True,
            "includeFolders": [], "excludeFolders": [], "dryRun": False, "justFolderSizes": False,
            "justCreateFolders": False, "skipSpamJunkTrash": False}
    base.update(changes)
    return base


class Server:
    def __init__(self, root, users):
        arguments = [*DOVECOT, "start", "--root", str(root), "--owner-pid", str(os.getpid())]
        for name in users:
            arguments += ["--user", f"{name}:{name}-secret"]
        self.root = root
        self.state = json.loads(subprocess.run(arguments, check=True, capture_output=True, text=True).stdout)

    def seed(self, user, spec):
        spec_file = self.root / f"{user}-spec.json"
        spec_file.write_text(json.dumps(spec))
        done = subprocess.run([*DOVECOT, "seed", "--root", str(self.root), "--user", user, "--spec", str(spec_file)],
                              check=True, capture_output=True, text=True)
        return json.loads(done.stdout)["messages"]

    def account(self, user, **changes):
        account = {"email": f"{user}@example.org", "imapHost": "127.0.0.1", "imapPort": self.state["imap_port"],
                   "encryption": "None", "username": user, "password": f"{user}-secret"}
        account.update(changes)
        return account

    def oauth_account(self, user):
        # As a browser sign-in leaves it: address and user name are the one
        # name the provider returned, the token stands in for the password.
        return self.account(user, email=user, password="", authMethod="oauth2",
                            oauthAccessToken=f"{user}-token")

    def stop(self):
        subprocess.run([*DOVECOT, "stop", "--root", str(self.root)], capture_output=True)


class App:
    """One qb-invoke process: calls answered in order, events collected."""

    def __init__(self, home, gmail_host=None):
        self.home = home
        for folder in ("run", "data"):
            (home / folder).mkdir(parents=True, exist_ok=True)
        (home / "run").chmod(0o700)
        vault = home / "m.qbvault"
        vault.touch()
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=str(home / "run"))
        if gmail_host:
            env["QB_INVOKE_GMAIL_HOST"] = gmail_host
        self.process = subprocess.Popen([PROGRAM, str(vault)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, encoding="utf-8")
        self.answers = queue.Queue()
        self.events = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line)
            message = json.loads(line)
            (self.events if "event" in message else self.answers).put(message)

    def send(self, line):
        self.process.stdin.write(json.dumps(line) + "\n")
        self.process.stdin.flush()
        return self.answers.get(timeout=WAIT_LIMIT_SECONDS)

    def call(self, command, **args):
        return self.send({"window": "main", "cmd": command, "args": args})

    def ok(self, command, **args):
        answer = self.call(command, **args)
        assert "ok" in answer, f"{command}: {answer}"
        return answer["ok"]

    def progress(self):
        return self.ok("get_live_progress")

    def wait_for_end(self):
        def ended():
            progress = self.progress()
            return progress if progress["finished"] else None
        try:
            return eventually(ended, "the job ends")
        except AssertionError as late:
            raise AssertionError(f"{late}: {self.progress()['logLines'][-5:]}") from None

    def wait_for_event(self, name):
        def heard():
            try:
                event = self.events.get_nowait()
            except queue.Empty:
                return None
            return event if event["event"] == name else None
        return eventually(heard, f"the {name} event")

    def descendants(self):
        """Every process below the application, as (pid, start time) pairs."""
        found, pending = [], [self.process.pid]
        while pending:
            pid = pending.pop()
            for task in Path(f"/proc/{pid}/task").glob("*"):
                try:
                    children = (task / "children").read_text().split()
                except OSError:
                    continue
                for child in map(int, children):
                    found.append((child, process_start(child)))
                    pending.append(child)
        return found

    def end(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=WAIT_LIMIT_SECONDS)
        assert code == 0, f"qb-invoke exit status {code}"

    def close(self):
        """After a failure: the process ends whatever state it is in."""
        if self.process.poll() is None:
            try:
                self.end()
            except Exception:
                self.process.kill()
                self.process.wait()


def process_start(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19]
    except OSError:
        return None


def gone(processes):
    return [pid for pid, start in processes if start is None or process_start(pid) != start]


def assert_clean_end(app, progress):
    assert progress["finished"], progress
    assert app.descendants() == [], f"processes left: {app.descendants()}"
    tokens = [path.name for path in (app.home / "run").rglob("*") if path.name.startswith("quillbox-token-")]
    assert tokens == [], tokens


def mailbox_total(manifest, skip=()):
    return sum(1 for message in manifest if message["folder"] not in skip)


def check_migration(app, server, source, destination, expected, job_options):
    check = app.ok("run_preflight", source=source, destination=destination, jobType="migration")
    assert check["sourceReachable"] and check["destinationReachable"], check
    assert app.ok("start_job", source=source, destination=destination, jobType="migration",
                  options=job_options) is None
    progress = app.wait_for_end()
    assert progress["errors"] == [], progress["errors"]
    assert progress["processedMessages"] == expected, (progress["processedMessages"], expected)
    summary = progress["verification"]
    assert summary is not None, progress["logLines"][-5:]
    assert summary["status"] == "complete", (summary["status"], summary["note"], summary["noteDetail"])
    assert (summary["expected"], summary["present"], summary["missing"]) == (expected, expected, 0), summary
    assert Path(summary["reportPath"]).is_file(), summary["reportPath"]
    assert Path(summary["reportPath"]).is_relative_to(app.home / "data"), summary["reportPath"]
    check_line = [line for line in progress["logLines"] if line.startswith("Check: ")]
    assert check_line == [f"Check: {expected} of {expected} messages in the destination, 0 missing, "
                          f"0 new during the run — complete"], check_line
    assert_clean_end(app, progress)
    secrets = [source.get("password"), destination.get("password"), source.get("oauthAccessToken")]
    for secret in filter(None, secrets):
        assert secret not in "".join(app.output), "a secret reached the output"


def case_migrations(server, home, manifest):
    app = App(home / "migrations")
    try:
        total = mailbox_total(manifest)
        check_migration(app, server, server.account("alice"), server.account("bob"), total, options())

        # Only the mail sent since the filter's day; generated dates are at noon UTC.
        day = "2022-01-01"
        since = time.mktime(time.strptime(day, "%Y-%m-%d")) - time.timezone
        subset = sum(1 for message in manifest if message["date"] >= since)
        assert 0 < subset < total
        check_migration(app, server, server.account("alice"), server.account("carol"), subset,
                        options(dateFilterAfter=day))

        # By XOAUTH2: the check signs in with the token too, and the token file
        # the synchroniser read is gone afterwards.
        check_migration(app, server, server.oauth_account("alice"), server.account("dave"), total, options())

        # A refused destination login: the tool's own words, then its exit status.
        source, destination = server.account("alice"), server.account("bob", password="wrong-secret")
        check = app.ok("run_preflight", source=source, destination=destination, jobType="migration")
        assert check["sourceReachable"] and not check["destinationReachable"], check
        assert app.ok("start_job", source=source, destination=destination, jobType="migration",
                      options=options()) is None
        progress = app.wait_for_end()
        errors = progress["errors"]
        assert errors and errors[0].startswith(
            "ERR Host2 failure: Error login on [127.0.0.1] with user [bob] auth [LOGIN]: NO "), errors
        assert errors[-1] == "imapsync ended with exit status 16", errors
        assert "wrong-secret" not in "".join(app.output)
        assert_clean_end(app, progress)
    finally:
        app.close()


def export_files(folder, suffix):
    return sorted(path for path in Path(folder).rglob(f"*{suffix}") if not path.name.startswith("."))


def check_local_job(app, server, job_type, format_name, manifest):
    source = server.account("alice")
    destination = {"folderPath": str(app.home / "exports"), "format": format_name}
    check = app.ok("run_preflight", source=source, localDestination=destination, jobType=job_type)
    assert check["sourceReachable"], check
    assert app.ok("start_job", source=source, localDestination=destination, jobType=job_type,
                  options=options()) is None
    progress = app.wait_for_end()
    assert progress["errors"] == [], progress["errors"]
    output = progress["outputDir"]
    assert output and Path(output).is_dir(), output
    summary = progress["verification"]
    assert summary is not None and summary["status"] == "complete", summary
    total = mailbox_total(manifest)
    assert (summary["expected"], summary["present"]) == (total, total), summary
    assert_clean_end(app, progress)
    return Path(output)


def case_backup_and_archive(server, home, manifest):
    app = App(home / "local")
    try:
        by_id = {f"<{message['message_id']}>": message for message in manifest}
        output = check_local_job(app, server, "backup", "eml", manifest)
        files = export_files(output, ".eml")
        assert len(files) == len(manifest), (len(files), len(manifest))
        for path in files:
            message = by_id[email.message_from_bytes(path.read_bytes())["Message-ID"]]
            assert path.stat().st_size == message["size"], path

        output = check_local_job(app, server, "archive", "mbox", manifest)
        seen = []
        for path in export_files(output, ".mbox"):
            seen += [message["Message-ID"] for message in mailbox.mbox(str(path), create=False)]
        assert sorted(seen) == sorted(by_id), (len(seen), len(by_id))
    finally:
        app.close()


def case_refused_starts(server, home):
    app = App(home / "refused")
    try:
        source, destination = server.account("alice"), server.account("bob")
        start = dict(source=source, destination=destination, jobType="migration", options=options())
        assert app.call("start_job", **start) == {"err": NO_CHECK}
        app.ok("run_preflight", source=source, destination=destination, jobType="migration")
        assert app.call("start_job", **dict(start, source=server.account("bob"))) == {"err": NO_CHECK}
        assert app.call("start_job", **dict(start, options=options(includeFolders=["INBOX", "Nowhere"]))) \
            == {"err": FOLDERS_CHANGED}
        assert app.call("start_job", **dict(start, options=options(includeFolders=["inbox"]))) \
            == {"err": FOLDERS_CHANGED}
        local = {"folderPath": str(app.home / "exports"), "format": "eml"}
        app.ok("run_preflight", source=server.account("alice", password="wrong"), localDestination=local,
               jobType="backup")
        assert app.call("start_job", source=source, localDestination=local, jobType="backup",
                        options=options()) == {"err": NO_CHECK}
    finally:
        app.close()


def wait_for_progress(app):
    eventually(lambda: app.progress()["processedMessages"] > 0, "the job's first message")


def case_stop_during_migration(server, home):
    app = App(home / "stop")
    try:
        source, destination = server.account("alice"), server.account("judy")
        app.ok("run_preflight", source=source, destination=destination, jobType="migration")
        start = dict(source=source, destination=destination, jobType="migration",
                     options=options(maxMessagesPerSecond=2))
        assert app.ok("start_job", **start) is None
        wait_for_progress(app)
        seen = app.descendants()
        assert seen, "the synchroniser was not seen running"
        assert app.ok("stop_job") is None
        # Finished once the task has wound down, which the stop makes quick.
        progress = app.wait_for_end()
        assert STOPPED_LINE in progress["logLines"], progress["logLines"]
        assert gone(seen) == [pid for pid, _ in seen], f"left running after the stop: {seen}"
        # The next job may start once the stopped one has wound down.
        def restarted():
            answer = app.call("start_job", **start)
            return answer if answer != {"err": RUNNING} else None
        answer = eventually(restarted, "the stopped job winds down")
        assert answer == {"ok": None}, answer
        assert app.ok("stop_job") is None
        assert_clean_end(app, app.wait_for_end())
    finally:
        app.close()


def quit_while_running(app, start):
    """Starts a job, closes the main window while it runs, confirms the quit;
    returns the processes seen below the application while the job ran."""
    assert app.ok("start_job", **start) is None
    wait_for_progress(app)
    seen = app.descendants()
    assert app.call("start_job", **start) == {"err": RUNNING}
    assert not app.progress()["finished"], "the job ended before the quit"
    app.send({"close": "main"})
    assert app.wait_for_event("quit-requested")["payload"] is True
    assert app.ok("confirm_quit") is None
    app.end()
    return seen


def case_quit_during_migration(server, home):
    app = App(home / "quit-migration")
    source, destination = server.account("alice"), server.account("erin")
    try:
        app.ok("run_preflight", source=source, destination=destination, jobType="migration")
        seen = quit_while_running(app, dict(source=source, destination=destination, jobType="migration",
                                            options=options(maxMessagesPerSecond=2)))
    finally:
        app.close()
    assert seen, "the synchroniser was not seen running"
    eventually(lambda: gone(seen) == [pid for pid, _ in seen], f"the processes {seen} end after the quit")


def case_kill_during_migration(server, home, manifest):
    """kill -9 of the program in the middle of a migration: the synchroniser
    ends with it instead of copying on unseen, and the next run completes the
    copy without a message twice."""
    source, destination = server.account("alice"), server.account("kate")
    app = App(home / "kill-migration")
    try:
        app.ok("run_preflight", source=source, destination=destination, jobType="migration")
        assert app.ok("start_job", source=source, destination=destination, jobType="migration",
                      options=options(maxMessagesPerSecond=5)) is None
        wait_for_progress(app)
        seen = app.descendants()
        assert seen, "the synchroniser was not seen running"
        app.process.kill()
        app.process.wait()
        until = time.monotonic() + 30
        while gone(seen) != [pid for pid, _ in seen]:
            assert time.monotonic() < until, f"left running after the kill: {seen}"
            time.sleep(0.05)
    finally:
        app.close()

    app = App(home / "kill-migration")
    try:
        check_migration(app, server, source, destination, mailbox_total(manifest), options())
    finally:
        app.close()
    held = sorted(found for folder in listed_folders(server, "kate") if not folder.startswith("Virtual/")
                  for found in message_ids(server, "kate", folder))
    assert held == sorted(f"<{message['message_id']}>" for message in manifest), "not every message exactly once"


def case_wrong_literal_size(server, home, manifest):
    """A source that announces one size for a message's body and sends
    another, both ways: the message is an error naming its folder and UID,
    never a damaged copy, the check is not complete, and the next run copies
    it."""
    target = next(message for message in manifest if message["folder"] == "INBOX")
    wanted = sorted(f"<{message['message_id']}>" for message in manifest)
    for kind, user in [("short", "lena"), ("long", "mike")]:
        proxy = LyingSource(server.state["imap_port"], "INBOX", target["uid"], kind)
        app = App(home / f"lying-{kind}")
        try:
            source, destination = server.account("alice", imapPort=proxy.port), server.account(user)
            app.ok("run_preflight", source=source, destination=destination, jobType="migration")
            assert app.ok("start_job", source=source, destination=destination, jobType="migration",
                          options=options()) is None
            progress = app.wait_for_end()
            refused = [line for line in progress["errors"] if line.startswith("ERR")]
            assert len(refused) == 1 and re.match(
                rf"ERR msg INBOX/{target['uid']} \{{\d+\}} could not be copied: Host1 ", refused[0]), refused
            summary = progress["verification"]
            assert (summary["status"], summary["missing"]) == ("incomplete", 1), summary
            held = sorted(found for folder in listed_folders(server, user) if not folder.startswith("Virtual/")
                          for found in message_ids(server, user, folder))
            assert held == [id_ for id_ in wanted if id_ != f"<{target['message_id']}>"], "a damaged copy was kept"
            check_migration(app, server, source, destination, mailbox_total(manifest), options())
        finally:
            app.close()
            proxy.close()


def case_quit_during_backup(server, home, manifest):
    app = App(home / "quit-backup")
    source = server.account("frank")
    local = {"folderPath": str(app.home / "exports"), "format": "eml"}
    try:
        check = app.ok("run_preflight", source=source, localDestination=local, jobType="backup")
        output = Path(check["outputDir"])
        quit_while_running(app, dict(source=source, localDestination=local, jobType="backup", options=options()))
    finally:
        app.close()
    # Whatever was written is whole: each file holds one source message
    # byte for byte, and no half-written file is left.
    assert not list(output.rglob("*.part")), list(output.rglob("*.part"))
    files = export_files(output, ".eml")
    assert 0 < len(files) < len(manifest), len(files)
    by_id = {f"<{message['message_id']}>": message for message in manifest}
    for path in files:
        message = by_id[email.message_from_bytes(path.read_bytes())["Message-ID"]]
        assert path.stat().st_size == message["size"], path


def message_ids(server, user, folder):
    connection = imaplib.IMAP4("127.0.0.1", server.state["imap_port"])
    try:
        connection.login(user, f"{user}-secret")
        status, _ = connection.select(f'"{folder}"', readonly=True)
        assert status == "OK", f"no folder {folder} for {user}"
        _, data = connection.uid("FETCH", "1:*", "(BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])")
        return sorted(email.message_from_bytes(item[1])["Message-ID"] for item in data if isinstance(item, tuple))
    finally:
        connection.logout()


def listed_folders(server, user):
    """The user's selectable folders as LIST names them (modified UTF-7)."""
    connection = imaplib.IMAP4("127.0.0.1", server.state["imap_port"])
    try:
        connection.login(user, f"{user}-secret")
        _, listing = connection.list()
        return [line.decode().rsplit(' "/" ', 1)[1].strip('"') for line in listing
                if b"\\Noselect" not in line and b"\\NonExistent" not in line]
    finally:
        connection.logout()


def case_gmail(server, home):
    """A Gmail source: the main pass copies the labels, a second pass the mail
    archived without a label, found by X-GM-RAW in the all-mail folder, into
    "Gmail Archive" (below the destination prefix, when there is one); the
    job's figures and its check cover both passes."""
    unlabelled = [{"folder": "Unlabelled", "subject": f"Archived {n}", "date": 1_600_000_000 + n * 86400}
                  for n in range(5)]
    manifest = server.seed("grace", {"messages": unlabelled, "generate": {
        "seed": 3, "count": 20, "max_size": 8 * 1024, "folders": ["INBOX", "Archive", "Sent"]}})
    wanted = sorted(f"<{message['message_id']}>" for message in manifest if message["folder"] == "Unlabelled")
    proxy = GmailProxy(server.state["imap_port"], "Unlabelled")
    app = App(home / "gmail", gmail_host="127.0.0.1")
    try:
        source = server.account("grace", imapPort=proxy.port)
        for user, prefix, archive_folder in [("henry", None, "Gmail Archive"),
                                             ("ivan", " Old/ ", "Old/Gmail Archive")]:
            destination = server.account(user, imapHost="localhost")
            check = app.ok("run_preflight", source=source, destination=destination, jobType="migration")
            assert "Virtual/All Mail" in check["folders"] and "Unlabelled" not in check["folders"], check["folders"]
            job_options = options(**({"destinationFolderPrefix": prefix} if prefix else {}))
            before = len(proxy.raw_queries())
            assert app.ok("start_job", source=source, destination=destination, jobType="migration",
                          options=job_options) is None
            progress = app.wait_for_end()
            assert progress["errors"] == [], progress["errors"]
            line = f'Gmail: copying mail archived without a label to "{archive_folder}" …'
            assert line in progress["logLines"], progress["logLines"]
            assert progress["processedMessages"] == len(manifest), progress["processedMessages"]
            assert progress["transferredBytes"] == sum(message["size"] for message in manifest), \
                (progress["transferredBytes"], sum(message["size"] for message in manifest))
            summary = progress["verification"]
            assert summary["status"] == "complete", (summary["status"], summary["note"], summary["noteDetail"])
            assert (summary["expected"], summary["present"]) == (len(manifest), len(manifest)), summary
            archive = [row for row in summary["folders"] if row["destination"] == archive_folder]
            assert [(row["name"], row["expected"], row["present"]) for row in archive] \
                == [("Virtual/All Mail", 5, 5)], summary["folders"]
            # The synchroniser's pass, the count before the run and the check after it.
            queries = proxy.raw_queries()[before:]
            assert len(queries) >= 3 and set(queries) == {UNLABELLED_QUERY}, queries
            assert_clean_end(app, progress)
            assert message_ids(server, user, archive_folder) == wanted
    finally:
        app.close()
        proxy.close()


def main():
    with tempfile.TemporaryDirectory() as scratch:
        home = Path(scratch)
        server = Server(home / "dovecot", ["alice", "bob", "carol", "dave", "erin", "frank", "grace", "henry", "ivan", "judy",
                                          "kate", "lena", "mike"])
        try:
            manifest = server.seed("alice", {"generate": {"seed": 11, "count": 60, "max_size": 30 * 1024}})
            many = server.seed("frank", {"generate": {"seed": 5, "count": 3000, "max_size": 4 * 1024}})
            failed = []
            for name, run in [("gmail", lambda: case_gmail(server, home)),
                              ("migrations", lambda: case_migrations(server, home, manifest)),
                              ("backup and archive", lambda: case_backup_and_archive(server, home, manifest)),
                              ("refused starts", lambda: case_refused_starts(server, home)),
                              ("stop during a migration", lambda: case_stop_during_migration(server, home)),
                              ("quit during a migration", lambda: case_quit_during_migration(server, home)),
                              ("kill during a migration", lambda: case_kill_during_migration(server, home, manifest)),
                              ("wrong literal size", lambda: case_wrong_literal_size(server, home, manifest)),
                              ("quit during a backup", lambda: case_quit_during_backup(server, home, many))]:
                if len(sys.argv) > 3 and name not in sys.argv[3:]:
                    continue
                try:
                    run()
                    print(f"ok - {name}", flush=True)
                except Exception:
                    failed.append(name)
                    print(f"not ok - {name}\n{traceback.format_exc()}", flush=True)
            return 1 if failed else 0
        finally:
            server.stop()


if __name__ == "__main__":
    sys.exit(main())
