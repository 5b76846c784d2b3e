#!/usr/bin/env python3
"""EML and MBOX backups as the user runs them (the mailbox check, then
start_job through the command layer with the page's default options, to the
job's end with its closing check) against mbsync to a Maildir and interimap,
from the same Dovecot over TLS, every process on the same cores, ours and
the peers taking turns over the rounds; then the nothing-new rerun (the
mailbox check plus the job) against the peers' reruns. Prints medians.

    backup_bench.py BUILD_DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "lib"))
import peers  # noqa: E402
from qb_bench import (App, MESSAGES, Server, alternate, load_text, median, pin, remove, row, say,  # noqa: E402
                      scratch)

USER = "bencher"


def main():
    pin()
    root = scratch("backup")
    server = Server(root / "server", [USER])
    try:
        size = server.seed(USER)
        say(f"mailbox: {MESSAGES} messages, {size / 1e6:.0f} MB, Dovecot over TLS on loopback; {load_text()}")
        app = App(sys.argv[1], root / "app", server.ca_file)
        source = server.account(USER)
        # Dovecot indexes the folders on first access: no contender pays for that alone.
        app.check_mailbox(source, "backup")

        kept = {}

        def ours(format_name):
            def run(number):
                folder = root / f"ours-{format_name}-{number}"
                local = {"folderPath": str(folder), "format": format_name, "packaging": "none"}
                seconds, progress = app.run_job(source, "backup", local=local)
                if progress["processedMessages"] != MESSAGES:
                    say(f"our {format_name} backup saved {progress['processedMessages']} of {MESSAGES}")
                    return None
                remove(kept.get(format_name, root / "none"))
                kept[format_name] = folder
                kept[f"{format_name}-local"] = local
                return MESSAGES / seconds
            return run

        def peer(name, backup):
            def run(number):
                folder = root / f"{name}-{number}"
                seconds = backup(server, USER, folder)
                remove(kept.get(name, root / "none"))
                kept[name] = folder
                return MESSAGES / seconds if seconds else None
            return run

        rates = alternate([("our EML backup", ours("eml")), ("mbsync", peer("mbsync", peers.mbsync_backup)),
                           ("our MBOX backup", ours("mbox")),
                           ("interimap", peer("interimap", peers.interimap_backup))])

        def rerun(format_name):
            def run(_):
                seconds, progress = app.run_job(source, "backup", local=kept[f"{format_name}-local"],
                                                with_check=True)
                verification = progress.get("verification") or {}
                say(f"  our {format_name} rerun: {progress['logLines'][-2] if len(progress['logLines']) > 1 else ''}"
                    f" ({verification.get('status')})")
                return seconds
            return run

        reruns = alternate([("our EML rerun", rerun("eml")),
                            ("mbsync rerun", lambda _: peers.mbsync_backup(server, USER, kept["mbsync"])),
                            ("our MBOX rerun", rerun("mbox")),
                            ("interimap rerun", lambda _: peers.interimap_backup(server, USER, kept["interimap"]))])
        app.close()

        say(f"medians of {len(rates['our EML backup'])} rounds, {MESSAGES} messages; {load_text()}")
        for name, values in list(rates.items()) + list(reruns.items()):
            unit = "s" if "rerun" in name else "messages/s"
            say(f"  {name:<18} {median(values):10.3f} {unit}")
        for format_name in ("EML", "MBOX"):
            ours_rate = median(rates[f"our {format_name} backup"])
            row(f"{format_name} backup through start_job", ours_rate, "mbsync to Maildir", median(rates["mbsync"]),
                "messages/s", "ratio>=1.5")
            row(f"{format_name} backup through start_job", ours_rate, "interimap", median(rates["interimap"]),
                "messages/s", "ratio>=2")
        for format_name in ("EML", "MBOX"):
            ours_rerun = median(reruns[f"our {format_name} rerun"])
            row(f"nothing-new {format_name} rerun, check and job", ours_rerun, "mbsync rerun",
                median(reruns["mbsync rerun"]), "s", "ours<=0.5")
        row("nothing-new EML rerun, check and job", median(reruns["our EML rerun"]), "interimap rerun",
            median(reruns["interimap rerun"]), "s", "-")
    finally:
        server.stop()
        remove(root)


if __name__ == "__main__":
    main()
