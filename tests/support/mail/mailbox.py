"""Test mailboxes with known content, written straight into a Maildir.

A spec (JSON) lists folders and messages; `generate` makes a deterministic
random one. `write_maildir` writes the files and returns the manifest: every
message as written (folder, uid, date, exact size, kind, attachment, flags),
so tests can compute any per-folder count themselves.

Message kinds and whether they carry an attachment (as a BODYSTRUCTURE-based
test decides it):
    plain             text/plain                                         no
    alternative       multipart/alternative, text and HTML               no
    attachment        multipart/mixed, text + PDF with disposition
                      "attachment"                                       yes
    signed            multipart/signed, text + application/pgp-signature no
    mixed-text        multipart/mixed holding only text parts            no
                      (its Content-Type header still says multipart/mixed)

Every message is written with CRLF line ends, so its size on disk is its
RFC822.SIZE. Its date is both the Date header and the internal date; the
generator puts dates at 12:00 UTC so a day never depends on the time zone.
"""

import base64
import datetime
import email.utils
import os
import random
from pathlib import Path

KINDS = {"plain": False, "alternative": False, "attachment": True, "signed": False, "mixed-text": False}
# Maildir info letters, in the order Maildir wants them.
_FLAG_LETTERS = [("\\Draft", "D"), ("\\Flagged", "F"), ("\\Answered", "R"), ("\\Seen", "S"), ("\\Deleted", "T")]
_FLAG_OF_LETTER = {letter: flag for flag, letter in _FLAG_LETTERS}
_LINE = 76
_FIRST_FILE_TIME = 1_500_000_000

GENERATED_FOLDERS = ["INBOX", "Sent", "Archive", "Archive/2023", "Entwürfe", "日本語/報告", "Trash"]


class SpecError(ValueError):
    pass


def encode_mutf7(name):
    """Modified UTF-7 of RFC 3501 section 5.1.3, for one folder name level."""
    out, pending = [], []

    def flush():
        if pending:
            raw = "".join(pending).encode("utf-16-be")
            out.append("&" + base64.b64encode(raw).decode().rstrip("=").replace("/", ",") + "-")
            pending.clear()

    for char in name:
        if 0x20 <= ord(char) <= 0x7E:
            flush()
            out.append("&-" if char == "&" else char)
        else:
            pending.append(char)
    flush()
    return "".join(out)


def folder_directory(maildir, folder):
    """Maildir++ layout: INBOX is the root, "A/B" is ".A.B" with each level in
    modified UTF-7 ("." is the file-system separator, so no name may hold one)."""
    if folder.upper() == "INBOX":
        return Path(maildir)
    levels = folder.split("/")
    if any(not level or "." in level or level.startswith("~") for level in levels):
        raise SpecError(f"folder name {folder!r} cannot be stored in the test Maildir")
    return Path(maildir) / ("." + ".".join(encode_mutf7(level) for level in levels))


def _lines(text):
    return "".join(line + "\r\n" for line in text.split("\n"))


def _base64_lines(data):
    return base64.encodebytes(data).decode().replace("\n", "\r\n")


def _filler_line(number):
    words = ("lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do")
    text = " ".join(words[(number * 7 + i * 3) % len(words)] for i in range(16))
    return (text * 2)[:_LINE] + "\r\n"


_FILLER_BLOCK = "".join(_filler_line(number) for number in range(97))
_FILLER_WIDTH = _LINE + 2


def _filler(count, seed):
    """Exactly `count` bytes of text lines (count != 1), each ending in CRLF."""
    full, rest = divmod(count, _FILLER_WIDTH)
    if rest == 1:
        full, rest = full - 1, rest + _FILLER_WIDTH
    start = seed % 97 * _FILLER_WIDTH
    repeated = _FILLER_BLOCK * (full // 97 + 2)
    body = repeated[start:start + full * _FILLER_WIDTH]
    tails = [rest] if rest <= _FILLER_WIDTH else [rest // 2, rest - rest // 2]
    return body + "".join("x" * (tail - 2) + "\r\n" for tail in tails if tail)


def _render(message, index, greeting, padding):
    """The message text with `padding` bytes of filler in its first text part."""
    boundary = f"=_qb_boundary_{index}"
    date = email.utils.formatdate(message["date"], usegmt=True)
    headers = (f"From: Sender {index} <sender{index}@example.com>\nTo: Test User <user@example.com>\n"
               f"Subject: {message['subject']}\nDate: {date}\nMessage-ID: <{message['message_id']}>\n"
               "MIME-Version: 1.0\n")
    text = _lines(f"{greeting}\n\nMessage {index}.") + _filler(padding, index)
    kind = message["kind"]
    if kind == "plain":
        return _lines(headers + "Content-Type: text/plain; charset=us-ascii\n") + "\r\n" + text

    def part(content_type, body, extra=""):
        return _lines(f"--{boundary}\nContent-Type: {content_type}\n{extra}") + "\r\n" + body

    if kind == "alternative":
        parts = [part("text/plain; charset=us-ascii", text),
                 part("text/html; charset=us-ascii", _lines(f"<p>Message {index}.</p>"))]
        subtype = "alternative"
    elif kind == "attachment":
        pdf = random.Random(index).randbytes(message["attachment_bytes"])
        parts = [part("text/plain; charset=us-ascii", text),
                 part(f"application/pdf; name=\"report-{index}.pdf\"", _base64_lines(pdf),
                      f"Content-Transfer-Encoding: base64\n"
                      f"Content-Disposition: attachment; filename=\"report-{index}.pdf\"\n")]
        subtype = "mixed"
    elif kind == "signed":
        signature = _lines("-----BEGIN PGP SIGNATURE-----\n\nAAAA\n-----END PGP SIGNATURE-----")
        parts = [part("text/plain; charset=us-ascii", text),
                 part("application/pgp-signature; name=\"signature.asc\"", signature)]
        subtype = 'signed; protocol="application/pgp-signature"; micalg=pgp-sha256'
    elif kind == "mixed-text":
        parts = [part("text/plain; charset=us-ascii", text),
                 part("text/plain; charset=us-ascii", _lines("A second text part."))]
        subtype = "mixed"
    else:
        raise SpecError(f"unknown message kind {kind!r}")
    head = _lines(headers + f"Content-Type: multipart/{subtype}; boundary=\"{boundary}\"")
    return head + "\r\n" + "".join(parts) + f"--{boundary}--\r\n"


def build_message(message, index):
    """The message's bytes: exactly message["size"] long, or as short as the
    kind allows when that is more."""
    skeleton = len(_render(message, index, "Hello", 0).encode())
    wanted = message.get("size", 0) - skeleton
    if wanted <= 0:
        return _render(message, index, "Hello", 0).encode()
    # Filler comes in whole lines of at least CRLF; one byte short of that
    # goes into the greeting instead.
    if wanted == 1:
        return _render(message, index, "Hello!", 0).encode()
    return _render(message, index, "Hello", wanted).encode()


def _normalise(message, index):
    kind = message.get("kind", "plain")
    if kind not in KINDS:
        raise SpecError(f"unknown message kind {kind!r}")
    flags = list(message.get("flags", []))
    for flag in flags:
        if flag not in dict(_FLAG_LETTERS):
            raise SpecError(f"unsupported flag {flag!r}")
    size = int(message.get("size", 0))
    return {
        "folder": message.get("folder", "INBOX"),
        "date": int(message["date"]),
        "size": size,
        "kind": kind,
        "flags": flags,
        "subject": message.get("subject") or f"Test message {index}",
        "message_id": message.get("message_id") or f"qb-seed-{index}@example.com",
        # Most of a message with an attachment is the attachment.
        "attachment_bytes": max(16, (size - 1500) * 3 // 4 * 9 // 10) if kind == "attachment" else 0,
    }


def generate(seed, count, folders=None, min_size=1024, max_size=2 * 1024 * 1024,
             first_day="2019-01-01", days=6 * 365):
    """`count` messages spread over `folders`, the same for the same arguments.
    Sizes run from min_size to max_size, most of them small (with the
    defaults: median about 1.2 KiB, mean about 56 KiB, one in 60 above 1 MiB;
    10,000 messages are about 560 MB)."""
    rng = random.Random(seed)
    folders = list(folders or GENERATED_FOLDERS)
    start = int(datetime.datetime.fromisoformat(first_day)
                .replace(hour=12, tzinfo=datetime.timezone.utc).timestamp())
    messages = []
    for number in range(count):
        size = int(min_size * (max(min_size, max_size) / min_size) ** (rng.random() ** 6))
        flags = [flag for flag, chance in (("\\Seen", 0.7), ("\\Flagged", 0.1), ("\\Answered", 0.2))
                 if rng.random() < chance]
        messages.append({
            "folder": rng.choice(folders),
            "date": start + rng.randrange(days) * 86400,
            "size": size,
            "kind": rng.choices(list(KINDS), weights=[45, 20, 25, 5, 5])[0],
            "flags": flags,
            "subject": f"Generated message {number} " + rng.choice(["report", "Grüße", "invoice", "meeting"]),
        })
    return {"folders": folders, "messages": messages}


def expand(spec):
    """The mailbox's listed messages followed by the generated ones, if asked for."""
    messages = list(spec.get("messages", []))
    folders = list(spec.get("folders", []))
    generated = spec.get("generate")
    if generated:
        made = generate(**generated)
        messages += made["messages"]
        folders += made["folders"]
    return folders, messages


def _file_name(index, flags):
    # Dovecot numbers new files by the time at the front of their names, so
    # increasing times keep the listed order in the UIDs.
    letters = "".join(letter for flag, letter in _FLAG_LETTERS if flag in flags)
    return f"{_FIRST_FILE_TIME + index}.M{index}P1.qbseed:2,{letters}"


def _make_folder(path):
    for sub in ("cur", "new", "tmp"):
        (path / sub).mkdir(parents=True, exist_ok=True)
    if path.name.startswith("."):
        (path / "maildirfolder").touch()


def _existing_count(folder_path):
    return sum(1 for name in os.listdir(folder_path / "cur") if ".qbseed:" in name)


def write_maildir(maildir, spec):
    """Writes the mailbox's messages after any seeded before, and returns the
    manifest: {"folders": [...], "messages": [{folder, uid, date, size, ...}]}.
    UIDs assume the folder held only seeded messages before."""
    folders, messages = expand(spec)
    counters = {}
    manifest = []
    for folder in dict.fromkeys(folders + [message.get("folder", "INBOX") for message in messages]):
        path = folder_directory(maildir, folder)
        _make_folder(path)
        counters[folder] = _existing_count(path)
    base = sum(counters.values())
    for offset, raw in enumerate(messages):
        index = base + offset
        message = _normalise(raw, index)
        data = build_message(message, index)
        path = folder_directory(maildir, message["folder"]) / "cur" / _file_name(index, message["flags"])
        path.write_bytes(data)
        os.utime(path, (message["date"], message["date"]))
        counters[message["folder"]] += 1
        manifest.append({
            "folder": message["folder"], "uid": counters[message["folder"]], "date": message["date"],
            "size": len(data), "kind": message["kind"], "attachment": KINDS[message["kind"]],
            "flags": message["flags"], "subject": message["subject"], "message_id": message["message_id"],
            "file": str(path),
        })
    return {"folders": list(counters), "messages": manifest}
