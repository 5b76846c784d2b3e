#!/usr/bin/env python3
"""OAuth 2.0 token introspection (RFC 7662) for the test Dovecot.

Dovecot's oauth2 passdb POSTs "token=<bearer>" here; a token listed in the
tokens file answers {"active": true, "username": NAME}, any other token
{"active": false}. Listens on a free loopback port and prints {"port": N} as
its first line of output.

    token_server.py --tokens FILE      FILE holds {"<token>": "<user>", ...}
"""

import argparse
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

INTROSPECTION_PATH = "/introspect"
_MAX_BODY = 64 * 1024


def make_handler(tokens):
    class IntrospectionHandler(BaseHTTPRequestHandler):
        def do_POST(self):
            if self.path != INTROSPECTION_PATH:
                self._answer(404, {"error": "not found"})
                return
            length = int(self.headers.get("Content-Length") or 0)
            if length > _MAX_BODY:
                self._answer(413, {"error": "request too large"})
                return
            form = parse_qs(self.rfile.read(length).decode("utf-8", "replace"))
            user = tokens.get((form.get("token") or [""])[0])
            self._answer(200, {"active": True, "username": user} if user else {"active": False})

        def _answer(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            # Requests carry bearer tokens; keep them out of every log.
            pass

    return IntrospectionHandler


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tokens", required=True, help="JSON file mapping tokens to user names")
    args = parser.parse_args(argv)
    with open(args.tokens, encoding="utf-8") as file:
        tokens = json.load(file)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(tokens))
    print(json.dumps({"port": server.server_address[1]}), flush=True)
    # The starter reads one line and goes away; later writes must not hit a closed pipe.
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    server.serve_forever()


if __name__ == "__main__":
    main()
