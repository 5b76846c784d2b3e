#!/usr/bin/env python3
"""Writes the ZIP fixtures of the unpacking tests into the folder given as the
first argument: small archives made with Python's zipfile, and with Info-ZIP's
`zip` where only it writes the form (encrypted and bzip2 entries, links)."""
import os
import subprocess
import sys
import warnings
import zipfile

warnings.simplefilter("ignore")  # the duplicate name is meant
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
EML = b"From: a@example.com\r\nSubject: hi\r\n\r\nbody\r\n"


def path(name):
    return os.path.join(out, name)


def write_zip(name, entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, data) pairs; data None for a folder entry."""
    with zipfile.ZipFile(path(name), "w", method) as archive:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, (2024, 3, 7, 10, 0, 0))
            info.compress_type = method
            if data is None:
                info.external_attr = 0o40755 << 16 | 0x10
                archive.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                archive.writestr(info, data)


def patch(name, old, new):
    data = open(path(name), "rb").read()
    assert data.count(old) >= 1, (name, old)
    open(path(name), "wb").write(data.replace(old, new))


def info_zip(name, args, files, cwd_files):
    """Runs `zip` in a scratch folder holding `cwd_files` (name -> bytes or link target)."""
    work = path(name + ".work")
    os.makedirs(work, exist_ok=True)
    for entry, content in cwd_files.items():
        if isinstance(content, str):
            os.symlink(content, os.path.join(work, entry))
        else:
            open(os.path.join(work, entry), "wb").write(content)
    subprocess.run(["zip", "-q", *args, os.path.abspath(path(name)), *files], cwd=work, check=True)


write_zip("Mail.zip", [("a/", None), ("a/1.eml", EML), ("a/notes.pdf", b"%PDF")])
write_zip("photos.zip", [("x.jpg", b"\xff\xd8"), ("y.png", b"\x89PNG")])
write_zip("slip.zip", [
    ("../x.eml", EML), ("/x.eml", EML), ("a\\..\\x.eml", EML), ("C:x.eml", EML), ("a\nb.eml", EML),
    ("a\\b.eml", EML), ("ok/y.eml", EML), ("./c/./d.eml", EML), ("del\x7f.eml", EML), ("c1\u0085.eml", EML),
])
write_zip("twice.zip", [("d.eml", b"first"), ("d.eml", b"second")])
write_zip("stored.zip", [("s.mbox", b"From a@b Thu Mar  7 10:00:00 2024\nx\n")], zipfile.ZIP_STORED)

# Names: CP437 without the UTF-8 flag ("Grüße.eml"), and a UTF-8-flagged one.
write_zip("cp437.zip", [("GrXXe.eml", EML)])
patch("cp437.zip", b"GrXXe.eml", b"Gr\x81\xe1e.eml")
write_zip("utf8.zip", [("Привет.eml", EML)])

# A link entry (mode 0120777) beside a real file: the link is never made.
with zipfile.ZipFile(path("link.zip"), "w") as archive:
    link = zipfile.ZipInfo("link.eml")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    archive.writestr(link, "/etc/passwd")
    archive.writestr("real.eml", EML)
info_zip("zip-link.zip", ["-y"], ["to-passwd.eml", "plain.eml"], {"to-passwd.eml": "/etc/passwd", "plain.eml": EML})

# Encrypted (ZipCrypto) and bzip2 entries, alone and beside a plain one.
info_zip("encrypted.zip", ["-P", "secret"], ["secret.eml"], {"secret.eml": EML})
info_zip("encrypted-plus.zip", ["-P", "secret"], ["secret.eml"], {"secret.eml": EML})
info_zip("encrypted-plus.zip", [], ["open.eml"], {"open.eml": EML})
info_zip("bzip2.zip", ["-Z", "bzip2"], ["packed.eml"], {"packed.eml": EML * 20})

# An entry that inflates to more than it declares (64 KiB declared as 10 bytes).
write_zip("liar.zip", [("liar.eml", b"a" * 65536)])
size = (65536).to_bytes(4, "little")
patch("liar.zip", size, (10).to_bytes(4, "little"))

# A high-ratio entry: 64 MiB of zeros in about 64 KiB; a nested bomb of ZIPs
# holding such entries, beside one small mail file.
ZEROS = bytes(64 * 1024 * 1024)
write_zip("ratio.zip", [("big.eml", ZEROS)])
inner = open(path("ratio.zip"), "rb").read()
write_zip("nested.zip", [("inner-%d.zip" % i, inner) for i in range(8)] + [("ok.eml", EML)])

# Not ZIP archives at all.
open(path("text.zip"), "w").write("just some text, not an archive\n")
open(path("empty.zip"), "wb").close()

# Entry counts at the limit and one past it (ZIP64 end records).
with zipfile.ZipFile(path("limit.zip"), "w", zipfile.ZIP_STORED) as archive:
    for i in range(199_999):
        archive.writestr("n/%d.dat" % i, b"")
    archive.writestr("n/last.eml", EML)
with open(path("limit.zip"), "rb") as source, open(path("over.zip"), "wb") as target:
    target.write(source.read())
with zipfile.ZipFile(path("over.zip"), "a", zipfile.ZIP_STORED) as archive:
    archive.writestr("n/one-more.eml", EML)

for name in os.listdir(out):
    if name.endswith(".work"):
        subprocess.run(["rm", "-rf", path(name)], check=True)
