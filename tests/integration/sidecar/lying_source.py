"""A source that lies about one message's size, for tests: a plain-IMAP
proxy on loopback in front of the test Dovecot whose answer carrying the
body (BODY[]) of one UID in one folder goes wrong once, over all
connections:

    short  the literal announces 10 bytes more than it holds;
    long   10 bytes are added inside the literal, its announced size unchanged
           (what bytes injected on a plain connection do).

Everything else passes untouched.
"""

import re
import socket
import threading

_LITERAL = re.compile(rb"\{(\d+)\+?\}\r\n$")
_INJECTED = b"INJECTED!!"
_OPENED = re.compile(rb'\b(?:EXAMINE|SELECT) (?:"((?:[^"\\]|\\.)*)"|(\S+))\r\n')


class LyingSource:
    def __init__(self, upstream_port, folder, uid, kind):
        assert kind in ("short", "long")
        self.upstream_port = upstream_port
        self.folder = folder.encode()
        self.body_line = re.compile(rb"\bUID %d BODY\[\] \{(\d+)\}\r\n$" % uid)
        self.kind = kind
        self.lied = False
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.listener.close()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.upstream_port))
            opened = {}  # the folder the client opened last
            threading.Thread(target=self._commands, args=(client, server, opened), daemon=True).start()
            threading.Thread(target=self._answers, args=(server, client, opened), daemon=True).start()

    @staticmethod
    def _commands(client, server, opened):
        try:
            while chunk := client.recv(65536):
                for match in _OPENED.finditer(chunk):
                    opened["folder"] = match.group(1) if match.group(1) is not None else match.group(2)
                server.sendall(chunk)
        except OSError:
            pass
        finally:
            server.close()

    def _answers(self, server, client, opened):
        reader = server.makefile("rb")
        try:
            while line := reader.readline():
                literal = _LITERAL.search(line)
                data = reader.read(int(literal.group(1))) if literal else b""
                if opened.get("folder") == self.folder and self.body_line.search(line) and self._lie_now():
                    line, data = self._lie(line, data)
                client.sendall(line + data)
        except OSError:
            pass
        finally:
            client.close()

    def _lie_now(self):
        with self.lock:
            lied, self.lied = self.lied, True
            return not lied

    def _lie(self, line, data):
        if self.kind == "short":
            size = int(self.body_line.search(line).group(1))
            return line.replace(b"{%d}" % size, b"{%d}" % (size + 10)), data
        half = len(data) // 2
        return line, data[:half] + _INJECTED + data[half:]
