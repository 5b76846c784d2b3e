#!/usr/bin/env python3
"""verify_export through the command layer on a real export (made by a
backup job of the generated mailbox) against the command-line tools hashing
the same files (find | xargs -0 -P<cores> sha256sum) and against the SHA-256
limit of the same cores (openssl speed -multi), every process on the same
cores, ours and the tools taking turns over the rounds. Prints medians.

    verify_bench.py BUILD_DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "lib"))
import peers  # noqa: E402
from qb_bench import (CPUS, alternate, folder_bytes, load_text, median, pin, real_export, remove, row,  # noqa: E402
                      say, scratch, stopwatch)


def main():
    pin()
    root = scratch("verify")
    server, app = None, None
    try:
        server, app, export = real_export(sys.argv[1], root)
        size = folder_bytes(export)
        cores = len(CPUS)

        def ours(_):
            seconds, answer = stopwatch(lambda: app.ok("verify_export", exportDir=str(export)))
            if answer["status"] != "verified":
                say(f"verify_export: {answer['status']}: {answer['issues'][:3]}")
                return None
            return size / seconds

        def tools(_):
            seconds = peers.hash_files(export, cores)
            return size / seconds if seconds else None

        def limit(_):
            return peers.sha256_limit(cores)

        rates = alternate([("verify_export", ours), (f"xargs -P{cores} sha256sum", tools),
                           (f"SHA-256 limit of {cores} cores", limit)])
        say(f"medians, {size / 1e6:.0f} MB on {cores} cores; {load_text()}")
        for name, values in rates.items():
            say(f"  {name:<28} {median(values) / 1e9:8.2f} GB/s")
        ours_rate = median(rates["verify_export"]) / 1e9
        row("verify_export of a real export", ours_rate, f"find, xargs -0 -P{cores} sha256sum",
            median(rates[f"xargs -P{cores} sha256sum"]) / 1e9, "GB/s", "ratio>=1")
        row("verify_export of a real export", ours_rate, f"SHA-256 limit of {cores} cores (openssl speed -multi)",
            median(rates[f"SHA-256 limit of {cores} cores"]) / 1e9, "GB/s", "ratio>=0.8")
    finally:
        if app:
            app.close()
        if server:
            server.stop()
        remove(root)



if __name__ == "__main__":
    main()
