"""The peers the benchmarks measure Quillbox against, each run as its users
run it, with its normal durability. Each function returns the seconds the
peer took, or None when it failed (the reason is printed)."""

import shutil
import subprocess
import time

from qb_bench import say, timed


def _write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def _mbsync_far(server, user):
    return (f"IMAPAccount {user}\nHost localhost\nPort {server.imaps_port}\nUser {user}\nPass {user}-secret\n"
            f"SSLType IMAPS\nCertificateFile {server.ca_file}\n\nIMAPStore {user}-remote\nAccount {user}\n\n")


def mbsync_backup(server, user, folder):
    """mbsync (isync) pulling the mailbox into a Maildir under `folder`; run
    again on the same folder it fetches only what is new."""
    maildir = folder / "Maildir"
    maildir.mkdir(parents=True, exist_ok=True)
    config = folder / "mbsyncrc"
    _write(config, _mbsync_far(server, user)
           + f"MaildirStore local\nPath {maildir}/\nInbox {maildir}/INBOX\nSubFolders Verbatim\n\n"
           f"Channel backup\nFar :{user}-remote:\nNear :local:\nPatterns * !Virtual*\nCreate Near\n"
           f"Sync Pull\nSyncState *\n")
    return timed(["mbsync", "-q", "-c", str(config), "-a"])


def mbsync_copy(server, source, destination, folder):
    """mbsync copying the source's folders server to server."""
    config = folder / "mbsyncrc"
    _write(config, _mbsync_far(server, source) + _mbsync_far(server, destination)
           + f"Channel copy\nFar :{source}-remote:\nNear :{destination}-remote:\nPatterns * !Virtual*\n"
           f"Create Near\nSync Pull\nExpunge None\nCopyArrivalDate yes\nSyncState {folder}/state/\n")
    (folder / "state").mkdir(parents=True, exist_ok=True)
    return timed(["mbsync", "-q", "-c", str(config), "copy"])


def interimap_backup(server, user, folder):
    """interimap keeping its copy in a local Dovecot reached through a tunnel
    (Dovecot's imap refuses to run as root, so it runs as nobody); run again
    on the same folder it fetches only what is new."""
    local = folder / "local"
    (local / "Maildir").mkdir(parents=True, exist_ok=True)
    _write(local / "dovecot.conf", f"mail_location = maildir:{local}/Maildir\nlog_path = {local}/dovecot.log\n"
           f"base_dir = {local}/run\nssl = no\n")
    subprocess.run(["chown", "-R", "nobody:nogroup", str(local)], check=False)
    _write(folder / "config" / "interimap" / "config",
           f"database = {folder}/interimap.db\nignore-mailbox = ^Virtual(?:\\x00|$)\n\n[local]\ntype = tunnel\n"
           f"command = /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/env "
           f"USER=nobody HOME={local} /usr/bin/doveadm -c {local}/dovecot.conf exec imap\n\n"
           f"[remote]\ntype = imaps\nhost = localhost\nport = {server.imaps_port}\nusername = {user}\n"
           f"password = {user}-secret\nSSL_CAfile = {server.ca_file}\n")
    env = {"XDG_CONFIG_HOME": str(folder / "config"), "PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}
    return timed(["interimap"], env=env)


def imapsync_installed():
    return shutil.which("imapsync") is not None


def imapsync_copy(server, source, destination, options):
    """imapsync between the two users with the options the page's defaults
    give our synchroniser."""
    argv = ["imapsync", "--host1", "localhost", "--port1", str(server.imaps_port), "--ssl1", "--user1", source,
            "--password1", f"{source}-secret", "--host2", "localhost", "--port2", str(server.imaps_port), "--ssl2",
            "--user2", destination, "--password2", f"{destination}-secret", "--exclude", "^Virtual",
            "--nolog", "--noreleasecheck", *options]
    return timed(argv)


def tar_compress_age(source, output, compressor, recipient):
    """tar | COMPRESSOR -1 | age -r RECIPIENT, joined by pipes, no shell."""
    started = time.perf_counter()
    tar = subprocess.Popen(["tar", "-C", str(source), "-cf", "-", "."], stdout=subprocess.PIPE)
    squeeze = subprocess.Popen([compressor, "-1"], stdin=tar.stdout, stdout=subprocess.PIPE)
    tar.stdout.close()
    age = subprocess.Popen(["age", "-r", recipient, "-o", str(output)], stdin=squeeze.stdout)
    squeeze.stdout.close()
    codes = [age.wait(), squeeze.wait(), tar.wait()]
    seconds = time.perf_counter() - started
    if any(codes):
        say(f"tar | {compressor} -1 | age failed: {codes}")
        return None
    return seconds


def age_recipient(key_file):
    """A fresh age key; its public recipient."""
    done = subprocess.run(["age-keygen", "-o", str(key_file)], capture_output=True, text=True, check=True)
    return next(word for word in done.stderr.split() if word.startswith("age1"))


def hash_files(folder, cores):
    """find -print0 | xargs -0 -P<cores> sha256sum over the folder's files."""
    started = time.perf_counter()
    find = subprocess.Popen(["find", str(folder), "-type", "f", "-print0"], stdout=subprocess.PIPE)
    xargs = subprocess.Popen(["xargs", "-0", f"-P{cores}", "-n64", "sha256sum"], stdin=find.stdout,
                             stdout=subprocess.DEVNULL)
    find.stdout.close()
    codes = [xargs.wait(), find.wait()]
    seconds = time.perf_counter() - started
    return None if any(codes) else seconds


def sha256_limit(cores):
    """SHA-256 bytes per second of `cores` processes together
    (openssl speed -multi, 16 KiB blocks): the most any hashing can reach."""
    done = subprocess.run(["openssl", "speed", "-multi", str(cores), "-seconds", "3", "-bytes", "16384", "-evp",
                           "sha256"], capture_output=True, text=True, check=True)
    last = [line for line in done.stdout.splitlines() if line.startswith("sha256")][-1]
    return float(last.split()[-1].rstrip("k")) * 1000
