#!/usr/bin/env python3
"""Sealing a real export (made by a backup job of the generated mailbox)
into an encrypted archive through the command layer, as the page asks for it
(create_encrypted_archive, standard strength: its scrypt derivation
included), against the command-line tools doing the same work in a pipe:
tar | gzip -1 | age and tar | pigz -1 | age (age to a recipient key, so the
tools pay for no passphrase derivation), every process on the same cores,
ours and the tools taking turns over the rounds. Prints medians.

    seal_bench.py BUILD_DIR
"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "lib"))
import peers  # noqa: E402
from qb_bench import (CPUS, alternate, folder_bytes, load_text, median, pin, real_export, remove, row,  # noqa: E402
                      say, scratch, stopwatch)


def main():
    pin()
    root = scratch("seal")
    server, app = None, None
    try:
        server, app, export = real_export(sys.argv[1], root)
        size = folder_bytes(export)
        recipient = peers.age_recipient(root / "key.txt")
        vault = root / "sealed.qbvault"

        def ours(_):
            seconds, _ = stopwatch(lambda: app.ok(
                "create_encrypted_archive", sourceDir=str(export), outputPath=str(vault),
                password="benchmark password", sourceEmail="bencher@example.org", folders=[], strength="standard",
                overwrite=True, recovery=False))
            return size / 1e6 / seconds

        def tools(compressor):
            def run(_):
                seconds = peers.tar_compress_age(export, root / "tools.age", compressor, recipient)
                return size / 1e6 / seconds if seconds else None
            return run

        contenders = [("ours", ours), ("tar | gzip -1 | age", tools("gzip"))]
        if shutil.which("pigz"):
            contenders += [("ours again", ours), ("tar | pigz -1 | age", tools("pigz"))]
        else:
            say("pigz is not installed (scripts/bootstrap installs it): its row is left out")
        rates = alternate(contenders)
        ours_rates = rates["ours"] + rates.get("ours again", [])
        say(f"medians, {size / 1e6:.0f} MB on {len(CPUS)} cores; {load_text()}")
        say(f"  {'ours':<22} {median(ours_rates):8.1f} MB/s")
        for name, values in rates.items():
            if not name.startswith("ours"):
                say(f"  {name:<22} {median(values):8.1f} MB/s")
        row("sealing a real export", median(ours_rates), "tar, gzip -1 and age", median(rates["tar | gzip -1 | age"]),
            "MB/s", "ratio>=1")
        if "tar | pigz -1 | age" in rates:
            row("sealing a real export", median(ours_rates), "tar, pigz -1 and age",
                median(rates["tar | pigz -1 | age"]), "MB/s", "ratio>=1.5")
    finally:
        if app:
            app.close()
        if server:
            server.stop()
        remove(root)


if __name__ == "__main__":
    main()
