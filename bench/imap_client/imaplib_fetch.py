#!/usr/bin/env python3
"""UID FETCH of every body of one folder with Python's imaplib, in the same
chunks as the C++ side: imaplib_fetch.py HOST PORT USER FOLDER CHUNK, the
password in QB_BENCH_PASSWORD. Prints {"seconds", "messages", "bytes"}."""

import imaplib
import json
import os
import sys
import time


def main():
    host, port, user, folder, chunk = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
    password = os.environ["QB_BENCH_PASSWORD"]
    started = time.perf_counter()
    client = imaplib.IMAP4(host, port)
    client.login(user, password)
    client.select(f'"{folder}"', readonly=True)
    _, found = client.uid("SEARCH", None, "ALL")
    uids = found[0].split()
    messages = 0
    size = 0
    for start in range(0, len(uids), chunk):
        part = uids[start:start + chunk]
        _, answer = client.uid("FETCH", b",".join(part).decode(), "(BODY.PEEK[])")
        for item in answer:
            if isinstance(item, tuple):
                messages += 1
                size += len(item[1])
    client.logout()
    print(json.dumps({"seconds": time.perf_counter() - started, "messages": messages, "bytes": size}))


if __name__ == "__main__":
    main()
