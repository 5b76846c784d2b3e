#!/usr/bin/env python3
"""A scripted IMAP server for what a real Dovecot cannot show: Gmail's
extensions, answers cut off or delayed, huge literals, odd greetings.

    fake_imap.py --script FILE --dir DIR

Listens on a free loopback port and prints one JSON line
{"port": N, "ca_cert": PATH, "log": PATH}; then serves until SIGTERM. Every
connection plays the script from its start. DIR receives a test CA and a
certificate for localhost/127.0.0.1 (for "tls" and STARTTLS) and the command
log: one JSON line per client command, {"connection": N, "line": TEXT}
(literal data shows as its "{size}" only).

The script (JSON):
    {"greeting": "* OK [CAPABILITY IMAP4rev1 X-GM-EXT-1] ready",   null: say nothing
     "tls": false,                         implicit TLS from the first byte
     "rules": [{"match": REGEX, "reply": [ITEM...], "times": N}, ...],
     "default": [ITEM...]}                 when no rule matches; default "{tag} BAD ..."
A rule matches when REGEX (case-insensitive) is found at the start of the
command after its tag; the first matching rule answers; "times" limits how
often a rule answers within one connection. ITEMs:
    "TEXT"                       a line: "{tag}" becomes the command's tag, CRLF is added
    {"text": "TEXT"}             raw text, "{tag}" replaced, nothing added
    {"literal": {"size": N}}     "{N}" CRLF and N bytes of a fixed pattern
    {"literal": {"text": "T"}}   the same with the given text ({"file": PATH} too);
                                 "non_sync": true writes "{N+}"
    {"delay": SECONDS}           wait before the next item
    {"read_line": true}          read one client line (SASL continuations)
    {"starttls": true}           TLS handshake on this connection now
    {"close": true}              close the connection at once
    {"hang": true}               answer nothing more on this connection
"""

import argparse
import json
import re
import signal
import socket
import ssl
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import test_ca  # noqa: E402

_LITERAL = re.compile(rb"\{(\d+)(\+?)\}\r?\n$")
_PATTERN = b"0123456789abcdefghijklmnopqrstuvwxyz\r\n"
_CHUNK = 1 << 20
_MAX_LINE = 1 << 20


class Closed(Exception):
    pass


class Connection:
    def __init__(self, sock, number, context, log):
        self.sock = sock
        self.number = number
        self.context = context
        self.log = log
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data)

    def read_line(self):
        while b"\n" not in self.buffer:
            if len(self.buffer) > _MAX_LINE:
                raise Closed()
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed()
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"

    def read_exactly(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(min(_CHUNK, count - len(self.buffer)))
            if not chunk:
                raise Closed()
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def read_command(self):
        """One command with its literals; returns the text shown in the log."""
        shown = b""
        while True:
            line = self.read_line()
            literal = _LITERAL.search(line)
            if not literal:
                shown += line.rstrip(b"\r\n")
                return shown.decode("utf-8", "replace")
            shown += line[:literal.start()] + b"{" + literal.group(1) + b"}"
            if not literal.group(2):
                self.send(b"+ Ready for literal data\r\n")
            self.read_exactly(int(literal.group(1)))

    def start_tls(self):
        # Bytes the client sent before the handshake are part of it.
        self.sock = self.context.wrap_socket(self.sock, server_side=True)


def _pattern_bytes(size):
    whole = _PATTERN * (size // len(_PATTERN) + 1)
    return whole[:size]


def _literal_payload(spec):
    if "size" in spec:
        return None, int(spec["size"])
    data = Path(spec["file"]).read_bytes() if "file" in spec else spec["text"].encode()
    return data, len(data)


def _send_literal(connection, spec):
    data, size = _literal_payload(spec)
    connection.send(b"{%d%s}\r\n" % (size, b"+" if spec.get("non_sync") else b""))
    if data is not None:
        connection.send(data)
        return
    block = _pattern_bytes(_CHUNK)
    sent = 0
    while sent < size:
        part = block[:min(_CHUNK, size - sent)]
        connection.send(part)
        sent += len(part)


def play(connection, items, tag):
    """Plays reply items; returns False when the connection is to end."""
    for item in items:
        if isinstance(item, str):
            connection.send(item.replace("{tag}", tag).encode() + b"\r\n")
        elif "text" in item:
            connection.send(item["text"].replace("{tag}", tag).encode())
        elif "literal" in item:
            _send_literal(connection, item["literal"])
        elif "delay" in item:
            time.sleep(float(item["delay"]))
        elif item.get("read_line"):
            connection.log(connection.number, connection.read_line().rstrip(b"\r\n").decode("utf-8", "replace"))
        elif item.get("starttls"):
            connection.start_tls()
        elif item.get("close"):
            return False
        elif item.get("hang"):
            while connection.sock.recv(65536):
                pass
            return False
    return True


def serve_connection(sock, number, script, context, log):
    connection = Connection(sock, number, context, log)
    used = {}
    try:
        if script.get("tls"):
            connection.start_tls()
        if script.get("greeting") is None:
            while sock.recv(65536):
                pass
            return
        connection.send(script["greeting"].encode() + b"\r\n")
        while True:
            command = connection.read_command()
            log(number, command)
            tag, _, rest = command.partition(" ")
            reply = script.get("default", ["{tag} BAD Unknown command"])
            for index, rule in enumerate(script.get("rules", [])):
                if used.get(index, 0) >= rule.get("times", float("inf")):
                    continue
                if re.match(rule["match"], rest, re.IGNORECASE):
                    used[index] = used.get(index, 0) + 1
                    reply = rule["reply"]
                    break
            if not play(connection, reply, tag):
                return
    except (Closed, OSError, ssl.SSLError):
        pass
    finally:
        try:
            connection.sock.close()
        except OSError:
            pass


def main(argv=None):
    parser = argparse.ArgumentParser(description="A scripted IMAP server for tests.")
    parser.add_argument("--script", required=True)
    parser.add_argument("--dir", required=True)
    args = parser.parse_args(argv)
    folder = Path(args.dir)
    folder.mkdir(parents=True, exist_ok=True)
    script = json.loads(Path(args.script).read_text(encoding="utf-8"))
    pki = test_ca.make_test_pki(folder)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(*map(str, pki["server"]))
    log_path = folder / "commands.log"
    log_lock = threading.Lock()

    def log(number, line):
        with log_lock, open(log_path, "a", encoding="utf-8") as file:
            file.write(json.dumps({"connection": number, "line": line}, ensure_ascii=False) + "\n")

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(json.dumps({"port": listener.getsockname()[1], "ca_cert": str(pki["ca"][0]), "log": str(log_path)}),
          flush=True)
    number = 0
    while True:
        sock, _ = listener.accept()
        number += 1
        threading.Thread(target=serve_connection, args=(sock, number, script, context, log), daemon=True).start()


if __name__ == "__main__":
    main()
