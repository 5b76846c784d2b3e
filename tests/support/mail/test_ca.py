"""A throw-away certificate authority for the test mail servers.

Keys are P-256 (fast to make, understood by OpenSSL, Python's ssl and
IO::Socket::SSL). The server certificates carry subjectAltName entries, which
is what host-name checks read (RFC 6125); the common name is informative only.
"""

import subprocess
from pathlib import Path

_KEY_ARGS = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3650"]

# The names a loopback client may reasonably use for the server.
LOOPBACK_NAMES = ["DNS:localhost", "IP:127.0.0.1", "IP:::1"]
WRONG_NAME = "wrong.example"


def _openssl(args):
    done = subprocess.run(["openssl", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {done.stderr.strip()}")


def make_ca(folder):
    """Writes ca.pem and ca.key into `folder`; returns (cert, key) paths."""
    folder = Path(folder)
    cert, key = folder / "ca.pem", folder / "ca.key"
    _openssl(["req", "-x509", *_KEY_ARGS, "-keyout", str(key), "-out", str(cert),
              "-subj", "/CN=Quillbox Test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    return cert, key


def make_server_cert(folder, stem, names, ca):
    """Writes <stem>.pem and <stem>.key, signed by `ca` = (cert, key), valid for
    the subjectAltName entries `names` ("DNS:x", "IP:y"); returns the paths."""
    folder = Path(folder)
    cert, key = folder / f"{stem}.pem", folder / f"{stem}.key"
    common_name = names[0].split(":", 1)[1]
    _openssl(["req", "-x509", "-CA", str(ca[0]), "-CAkey", str(ca[1]), *_KEY_ARGS,
              "-keyout", str(key), "-out", str(cert), "-subj", f"/CN={common_name}",
              "-addext", "subjectAltName=" + ",".join(names),
              "-addext", "basicConstraints=critical,CA:FALSE",
              "-addext", "extendedKeyUsage=serverAuth"])
    return cert, key


def make_test_pki(folder):
    """The full set the test servers use: ca.pem, server.pem/.key for the
    loopback names, wrong-name.pem/.key for "wrong.example" only."""
    ca = make_ca(folder)
    return {
        "ca": ca,
        "server": make_server_cert(folder, "server", LOOPBACK_NAMES, ca),
        "wrong_name": make_server_cert(folder, "wrong-name", [f"DNS:{WRONG_NAME}"], ca),
    }
