"""A Gmail look-alike in front of the test Dovecot, for tests.

Gmail keeps mail archived without a label only in its all-mail folder and
finds it with X-GM-RAW searches (X-GM-EXT-1). Here such mail lives in one
Dovecot folder that the proxy hides from folder listings; Dovecot's virtual
"Virtual/All Mail" (\\All) still shows it. The proxy announces X-GM-EXT-1,
answers every `X-GM-RAW "query"` search with the hidden folder's messages
(Dovecot's X-MAILBOX key of virtual folders) and records the queries. It
speaks plain IMAP on loopback; literals pass through untouched.
"""

import re
import socket
import threading

_LITERAL = re.compile(rb"\{(\d+)\+?\}\r\n$")
_RAW_SEARCH = re.compile(rb'X-GM-RAW "((?:[^"\\]|\\.)*)"')


class GmailProxy:
    def __init__(self, upstream_port, hidden_folder):
        self.upstream_port = upstream_port
        self.hidden = hidden_folder.encode()
        self.queries = []
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def raw_queries(self):
        with self.lock:
            return list(self.queries)

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.upstream_port))
            threading.Thread(target=self._pump, args=(client, server, self._command), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, self._answer), daemon=True).start()

    def close(self):
        self.listener.close()

    def _command(self, line):
        def replace(match):
            with self.lock:
                self.queries.append(match.group(1).decode())
            return b"X-MAILBOX " + self.hidden
        return _RAW_SEARCH.sub(replace, line)

    def _answer(self, line):
        if line.startswith((b"* LIST ", b"* LSUB ", b"* STATUS ")) and self._names_hidden(line):
            return b""
        if b"CAPABILITY " in line:
            line = line.replace(b" STARTTLS", b"")
            if b"[CAPABILITY " in line:
                return line.replace(b"]", b" X-GM-EXT-1]", 1)
            return line.rstrip(b"\r\n") + b" X-GM-EXT-1\r\n"
        return line

    def _names_hidden(self, line):
        text = line.rstrip(b"\r\n")
        return text.endswith((b" " + self.hidden, b' "' + self.hidden + b'"')) or \
            b" " + self.hidden + b" (" in text or b' "' + self.hidden + b'" (' in text

    @staticmethod
    def _pump(source, target, rewrite):
        reader = source.makefile("rb")
        try:
            while True:
                line = reader.readline()
                if not line:
                    break
                literal = _LITERAL.search(line)
                target.sendall(rewrite(line) if not literal else line)
                if literal:
                    target.sendall(reader.read(int(literal.group(1))))
        except OSError:
            pass
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
