#!/usr/bin/env python3
"""The raw rate of one TLS connection: `openssl s_client` sends LOGIN, then
for each folder EXAMINE and "UID FETCH 1:* ITEMS", then LOGOUT, all at once
(IMAP allows pipelining), and the answer goes to /dev/null unread by any IMAP
code: raw_fetch.py HOST PORT CA_FILE USER FOLDERS_JSON [ITEMS], the password
in QB_BENCH_PASSWORD; ITEMS defaults to "(BODY.PEEK[])". Prints {"seconds"}."""

import json
import os
import subprocess
import sys
import tempfile
import time


def quoted(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    host, port, ca_file, user = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    folders = json.loads(sys.argv[5])
    items = sys.argv[6] if len(sys.argv) > 6 else "(BODY.PEEK[])"
    password = os.environ["QB_BENCH_PASSWORD"]
    lines = [f"a0 LOGIN {quoted(user)} {quoted(password)}"]
    for number, folder in enumerate(folders):
        lines.append(f"e{number} EXAMINE {quoted(folder)}")
        lines.append(f"f{number} UID FETCH 1:* {items}")
    lines.append("z LOGOUT")
    with tempfile.TemporaryFile() as script:
        script.write(("\r\n".join(lines) + "\r\n").encode())
        script.seek(0)
        started = time.perf_counter()
        subprocess.run(["openssl", "s_client", "-connect", f"{host}:{port}", "-quiet", "-CAfile", ca_file,
                        "-verify_return_error", "-servername", "localhost"],
                       stdin=script, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        seconds = time.perf_counter() - started
    print(json.dumps({"seconds": seconds}))


if __name__ == "__main__":
    main()
