"""Writes a vault in the older layout, independently of the application.

Usage: make_legacy_vault.py VAULT.json
VAULT.json: {"out", "password", "header" (JSON text, stored as given),
       "format_version", "entries": [[name, content], ...]}
The key is Argon2id over the header's kdf_* costs when they are valid,
else a random key (files whose costs must be refused before any use).
"""
import io
import json
import os
import struct
import sys
import zipfile

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in entries:
            archive.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), content)
    return buffer.getvalue()


def derive_key(password, salt, header):
    try:
        costs = json.loads(header)
        if costs["kdf_m_cost"] > 1048576 or costs["kdf_t_cost"] > 10 or costs["kdf_p_cost"] > 8:
            return os.urandom(32)
        return hash_secret_raw(password.encode(), salt, time_cost=costs["kdf_t_cost"],
                               memory_cost=costs["kdf_m_cost"], parallelism=costs["kdf_p_cost"],
                               hash_len=32, type=Type.ID, version=19)
    except Exception:
        return os.urandom(32)


def main():
    with open(sys.argv[1], encoding="utf-8") as spec_file:
        spec = json.load(spec_file)
    header = spec["header"].encode()
    salt, nonce = os.urandom(32), os.urandom(12)
    key = derive_key(spec["password"], salt, spec["header"])
    sealed = AESGCM(key).encrypt(nonce, zip_bytes(spec["entries"]), header)
    with open(spec["out"], "wb") as out:
        out.write(b"QBVAULT\0" + struct.pack("<HI", spec["format_version"], len(header)))
        out.write(header + salt + nonce + sealed)


main()
