#!/usr/bin/env python3
"""Checks a test IMAP server with Python's own client, independent of ours.

    imap_probe.py login --port P --mode plain|starttls|tls [--ca FILE] [--host H]
                  --user U (--password P | --token T)
        prints {"ok": true} or {"ok": false, "error": "..."}
    imap_probe.py list --port P --user U --password P
        prints {"folders": [[flags, name], ...]} (names as the server sends them)
    imap_probe.py search --port P --user U --password P --folder NAME --criteria TEXT...
        prints {"uids": [[...], ...]}, one list per criteria text; NAME as the
        server lists it
    imap_probe.py fetch --port P --user U --password P --folder NAME --items TEXT
        prints {"lines": [...]} (each FETCH answer as text, literals left out)
"""

import argparse
import imaplib
import json
import ssl
import sys
from pathlib import Path

sys.path.append(str(Path(__file__).resolve().parents[2] / "support" / "mail"))
from waiting import WAIT_LIMIT_SECONDS  # noqa: E402


def connect(args):
    context = ssl.create_default_context(cafile=args.ca) if args.ca else None
    if args.mode == "tls":
        return imaplib.IMAP4_SSL(args.host, args.port, ssl_context=context, timeout=WAIT_LIMIT_SECONDS)
    client = imaplib.IMAP4(args.host, args.port, timeout=WAIT_LIMIT_SECONDS)
    if args.mode == "starttls":
        client.starttls(ssl_context=context)
    return client


def login(client, args):
    if args.token is not None:
        text = f"user={args.user}\x01auth=Bearer {args.token}\x01\x01".encode()
        # A refused token comes back as an error continuation, answered with an empty line.
        client.authenticate("XOAUTH2", lambda challenge: b"" if challenge else text)
    else:
        client.login(args.user, args.password)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["login", "list", "search", "fetch"])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "tls"], default="plain")
    parser.add_argument("--ca")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password")
    parser.add_argument("--token")
    parser.add_argument("--folder", default="INBOX")
    parser.add_argument("--criteria", action="append", default=[])
    parser.add_argument("--items", default="(UID)")
    args = parser.parse_args()
    try:
        client = connect(args)
        login(client, args)
        if args.command == "login":
            result = {"ok": True}
        elif args.command == "list":
            _, lines = client.list()
            result = {"folders": [line.decode() for line in lines]}
        else:
            kind, data = client.select(f'"{args.folder}"', readonly=True)
            if kind != "OK":
                raise imaplib.IMAP4.error(f"SELECT failed: {data}")
            if args.command == "search":
                result = {"uids": [[int(uid) for uid in client.uid("SEARCH", criteria)[1][0].split()]
                                   for criteria in args.criteria]}
            else:
                _, data = client.uid("FETCH", "1:*", args.items)
                lines = [item[0] if isinstance(item, tuple) else item for item in data if item != b")"]
                result = {"lines": [line.decode() for line in lines]}
        client.logout()
    except (imaplib.IMAP4.error, OSError, ssl.SSLError) as error:
        result = {"ok": False, "error": str(error)}
    print(json.dumps(result))


if __name__ == "__main__":
    sys.exit(main())
