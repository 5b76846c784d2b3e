#!/usr/bin/env python3
"""Every body of the given folders with Python's imaplib over TLS, one
"UID FETCH 1:* (BODY.PEEK[])" per folder, as the C++ side does:
imaplib_fetch.py HOST PORT CA_FILE USER FOLDERS_JSON, the password in
QB_BENCH_PASSWORD. Prints {"seconds", "messages", "bytes"}."""

import imaplib
import json
import os
import ssl
import sys
import time


def quoted(name):
    return '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    host, port, ca_file, user = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    folders = json.loads(sys.argv[5])
    password = os.environ["QB_BENCH_PASSWORD"]
    context = ssl.create_default_context(cafile=ca_file)
    started = time.perf_counter()
    client = imaplib.IMAP4_SSL(host, port, ssl_context=context)
    client.login(user, password)
    messages = 0
    size = 0
    for folder in folders:
        client.select(quoted(folder), readonly=True)
        _, answer = client.uid("FETCH", "1:*", "(BODY.PEEK[])")
        for item in answer:
            if isinstance(item, tuple):
                messages += 1
                size += len(item[1])
    client.logout()
    print(json.dumps({"seconds": time.perf_counter() - started, "messages": messages, "bytes": size}))


if __name__ == "__main__":
    main()
