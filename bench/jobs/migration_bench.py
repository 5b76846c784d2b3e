#!/usr/bin/env python3
"""A migration as the user runs it (the mailbox check, then start_job through
the command layer with the page's default options, to the job's end with its
count check) between two users of one Dovecot over TLS, against mbsync
copying server to server and imapsync where it is installed, every process
on the same cores, ours and the peers taking turns over the rounds. Prints
medians.

    migration_bench.py BUILD_DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "lib"))
import peers  # noqa: E402
from qb_bench import (App, MESSAGES, ROUNDS, Server, alternate, load_text, median, pin, remove, row,  # noqa: E402
                      say, scratch)


def synchroniser_options(options):
    """The imapsync options our synchroniser gets from the page's defaults."""
    chosen = []
    if options.get("automapCommonFolders"):
        chosen.append("--automap")
    if options.get("checkDestinationDuplicates"):
        chosen.append("--skipcrossduplicates")
    chosen += ["--nofoldersizes", "--nofoldersizesatend"]
    chosen += (["--useheader", "Message-Id", "--skipsize", "--addheader", "--syncduplicates"]
               if options.get("avoidDuplicates") else ["--useuid"])
    return chosen


def main():
    pin()
    root = scratch("migration")
    contenders = ["ours", "mbsync"] + (["imapsync"] if peers.imapsync_installed() else [])
    targets = {name: [f"{name}{number}" for number in range(ROUNDS)] for name in contenders}
    server = Server(root / "server", ["alice"] + [user for users in targets.values() for user in users])
    try:
        size = server.seed("alice")
        say(f"mailbox: {MESSAGES} messages, {size / 1e6:.0f} MB, Dovecot over TLS on loopback; {load_text()}")
        if "imapsync" not in contenders:
            say("imapsync is not installed: its rows are left out")
        app = App(sys.argv[1], root / "app", server.ca_file)
        source = server.account("alice")
        app.check_mailbox(source, "migration", server.account(targets["ours"][0]))

        def copied(user, seconds):
            count = server.messages(user)
            if count != MESSAGES:
                say(f"  {user} holds {count} of {MESSAGES} messages")
                return None
            return MESSAGES / seconds

        # The synchroniser trusts only the authorities built into the program, never
        # SSL_CERT_FILE, so this server's own authority is unknown to it: the copy
        # runs over TLS with the box "Do not check the server certificate" ticked.
        def unchecked(account):
            return {**account, "skipCertCheck": True}

        def ours(number):
            user = targets["ours"][number]
            seconds, _ = app.run_job(unchecked(source), "migration", destination=unchecked(server.account(user)))
            return copied(user, seconds)

        def mbsync(number):
            user = targets["mbsync"][number]
            seconds = peers.mbsync_copy(server, "alice", user, root / f"mbsync-{number}")
            return copied(user, seconds) if seconds else None

        def imapsync(number):
            user = targets["imapsync"][number]
            seconds = peers.imapsync_copy(server, "alice", user, synchroniser_options(app.options))
            return copied(user, seconds) if seconds else None

        runs = {"ours": ours, "mbsync": mbsync, "imapsync": imapsync}
        rates = alternate([(name, runs[name]) for name in contenders])
        app.close()
        say(f"medians of {ROUNDS} rounds; {load_text()}")
        for name, values in rates.items():
            say(f"  {name:<10} {median(values):8.0f} messages/s")
        row("migration through start_job, page defaults", median(rates["ours"]), "mbsync",
            median(rates["mbsync"]), "messages/s", "ratio>=1")
        if "imapsync" in rates:
            row("migration through start_job, page defaults", median(rates["ours"]), "imapsync",
                median(rates["imapsync"]), "messages/s", "ratio>=1")
    finally:
        server.stop()
        remove(root)


if __name__ == "__main__":
    main()
