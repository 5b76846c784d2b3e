"""What the benchmarks that drive Quillbox share: the cores they run on, the
rounds that alternate ours with each peer, the rows they print, a private
Dovecot with a generated mailbox, and the application's command layer
(qb-invoke) driven the way the main page drives it.

Settings (environment):
  QB_BENCH_CPUS      the cores every process runs on (default 0-3)
  QB_BENCH_ROUNDS    rounds, each running ours and every peer once (default 3)
  QB_BENCH_MESSAGES  messages of the generated mailbox (default 10000)
"""

import json
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MAIL_HELPERS = ROOT / "tests" / "support" / "mail"
sys.path.insert(0, str(MAIL_HELPERS))
import dovecot  # noqa: E402


def _parse_cpu_list(text):
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


CPUS_TEXT = os.environ.get("QB_BENCH_CPUS", "0-3")
CPUS = _parse_cpu_list(CPUS_TEXT)
ROUNDS = max(3, int(os.environ.get("QB_BENCH_ROUNDS", "3")))
MESSAGES = int(os.environ.get("QB_BENCH_MESSAGES", "10000"))


def pin():
    """Puts this process on the benchmark's cores; everything it starts from
    now on (Dovecot, the application, every peer) inherits them."""
    os.sched_setaffinity(0, CPUS)


def load_text():
    return "load average {:.2f} {:.2f} {:.2f}".format(*os.getloadavg())


def say(text):
    print(text, flush=True)


def alternate(contenders, rounds=ROUNDS):
    """Runs each (name, run) of `contenders` once per round, in order, so
    that ours and the peers take turns (A B A B ...); run(round) returns a
    figure, or None when it failed. Returns {name: [figure per round]}."""
    figures = {name: [] for name, _ in contenders}
    for number in range(rounds):
        for name, run in contenders:
            figure = run(number)
            if figure is None:
                say(f"round {number + 1}: {name} failed")
                continue
            figures[name].append(figure)
            say(f"round {number + 1}: {name} {figure:.3f} ({load_text()})")
    return figures


def median(values):
    return statistics.median(values) if values else 0.0


def row(what, ours, peer, peer_figure, unit, goal="-"):
    """One row of scripts/bench's table; the ratio is ours / the peer's."""
    print(f"bench-row: {what}|{ours:.3f}|{peer}|{peer_figure:.3f}|{unit}|{goal}", flush=True)


def stopwatch(work):
    """The seconds work() took, and what it returned."""
    started = time.perf_counter()
    result = work()
    return time.perf_counter() - started, result


def timed(argv, **options):
    """Seconds that a command took, or None when it failed."""
    started = time.perf_counter()
    done = subprocess.run(argv, capture_output=True, **options)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        say(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')[-2000:]}")
        return None
    return seconds


def scratch(name):
    """A folder that everyone, Dovecot's and interimap's users included, can reach."""
    folder = Path(tempfile.mkdtemp(prefix=f"qb-bench-{name}-", dir=os.environ.get("QB_BENCH_DIR")))
    folder.chmod(0o755)
    return folder


def remove(path):
    shutil.rmtree(path, ignore_errors=True)


def page_default_options():
    """The job options the main page starts with, read from the page's own code."""
    script = ("import('./ui/src/shared/wizard/records.js')"
              ".then((m) => console.log(JSON.stringify(m.defaultJobOptions())))")
    done = subprocess.run(["node", "--input-type=module", "-e", script], cwd=ROOT, check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


class Server:
    """A private Dovecot under `root` with the given users (name: password
    name-secret), its generated mailbox written into `source`'s folders."""

    def __init__(self, root, users):
        self.root = root
        self.state = dovecot.start(root, [(name, f"{name}-secret") for name in users], owner_pid=os.getpid())

    def seed(self, user, count=MESSAGES, seed=1):
        manifest = dovecot.seed(self.root, user, {"generate": {"seed": seed, "count": count}})
        return sum(message["size"] for message in manifest["messages"])

    @property
    def ca_file(self):
        return self.state["ca_cert"]

    @property
    def imaps_port(self):
        return self.state["imaps_port"]

    def maildir(self, user):
        return Path(self.state["users"][user]["maildir"])

    def account(self, user):
        """The account as the page sends it: IMAP over TLS, certificate checked."""
        return {"email": f"{user}@example.org", "imapHost": "localhost", "imapPort": self.imaps_port,
                "encryption": "SSL/TLS", "username": user, "password": f"{user}-secret", "authMethod": "password",
                "skipCertCheck": False}

    def messages(self, user):
        """Message files in the user's Maildir, the virtual folders left out."""
        return sum(1 for path in self.maildir(user).rglob("*")
                   if path.is_file() and path.parent.name in ("cur", "new"))

    def stop(self):
        dovecot.stop(self.root)


class App:
    """One qb-invoke process: the application's command layer on the headless
    backend, called as the main page calls it. Its folders live in `home`;
    OpenSSL trusts the test server's authority (SSL_CERT_FILE)."""

    POLL_SECONDS = 0.02

    def __init__(self, build_dir, home, ca_file):
        for folder in ("run", "data"):
            (home / folder).mkdir(parents=True, exist_ok=True)
        (home / "run").chmod(0o700)
        vault = home / "m.qbvault"
        vault.touch()
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_RUNTIME_DIR=str(home / "run"),
                   SSL_CERT_FILE=str(ca_file))
        self.process = subprocess.Popen([str(Path(build_dir) / "qb-invoke"), str(vault)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, text=True, encoding="utf-8")
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.options = page_default_options()

    def _read(self):
        for line in self.process.stdout:
            message = json.loads(line)
            if "event" not in message:
                self.answers.put(message)

    def call(self, command, **args):
        self.process.stdin.write(json.dumps({"window": "main", "cmd": command, "args": args}) + "\n")
        self.process.stdin.flush()
        return self.answers.get(timeout=3600)

    def ok(self, command, **args):
        answer = self.call(command, **args)
        if "ok" not in answer:
            raise RuntimeError(f"{command}: {answer.get('err')}")
        return answer["ok"]

    def check_mailbox(self, source, job_type, destination=None, local=None):
        """Step 3 of the page: run_preflight, which start_job requires."""
        return self.ok("run_preflight", source=source, destination=destination, localDestination=local,
                       jobType=job_type)

    def run_job(self, source, job_type, destination=None, local=None, with_check=False):
        """A job as the page starts it (its default options), waited for to its
        end; with_check times the mailbox check before it too. Returns the
        seconds and the last progress; raises when the job reported errors."""
        if not with_check:
            self.check_mailbox(source, job_type, destination, local)
        started = time.perf_counter()
        if with_check:
            self.check_mailbox(source, job_type, destination, local)
        self.ok("start_job", source=source, destination=destination, localDestination=local, jobType=job_type,
                options=self.options, locale="en")
        while True:
            progress = self.ok("get_live_progress")
            if progress["finished"]:
                break
            # Tight at first, so short jobs are timed closely; a long job's
            # progress is large and is not fetched that often.
            time.sleep(self.POLL_SECONDS if time.perf_counter() - started < 2 else 0.2)
        seconds = time.perf_counter() - started
        if progress["errors"]:
            raise RuntimeError(f"the job failed: {progress['errors'][:3]}")
        return seconds, progress

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def real_export(build_dir, root, user="bencher"):
    """An EML export of the generated mailbox made by a backup job (real
    messages, as users' exports hold them). Returns the server (to stop),
    the application (to close) and the export folder."""
    server = Server(root / "server", [user])
    size = server.seed(user)
    app = App(build_dir, root / "app", server.ca_file)
    local = {"folderPath": str(root / "exports"), "format": "eml", "packaging": "none"}
    _, progress = app.run_job(server.account(user), "backup", local=local)
    folder = Path(progress["outputDir"])
    say(f"export: {MESSAGES} messages, {size / 1e6:.0f} MB, made by a backup job in {folder}; {load_text()}")
    return server, app, folder


def folder_bytes(folder):
    return sum(path.stat().st_size for path in Path(folder).rglob("*") if path.is_file())
