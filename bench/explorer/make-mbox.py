#!/usr/bin/env python3
"""Writes an MBOX (mboxrd) of generated test messages of about the size asked for.

Usage: make-mbox.py OUT BYTES [SEED] [KIND]

KIND "large" (the default): the messages come from the test mail generator
(tests/support/mail/mailbox.py), so their mix of kinds and sizes is the one
the other tests use: about 18,000 messages in 1 GB.

KIND "list": small messages as a busy mailing list's archive holds them,
about 3.5 KB each (285,000 in 1 GB): a head of some 2 KB with Received,
DKIM and List-* lines, a few thousand senders (some with encoded names),
threads of replies, and a plain-text body quoting the message before.

Each message is preceded by a separator line "From senderN@example.com
<asctime date>" and body lines that begin with "From " (after any ">") get
one more ">" (mboxrd).
"""

import base64
import email.utils
import itertools
import random
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support" / "mail"))
import mailbox as generator  # noqa: E402  (the test generator, not the standard module)

QUOTE = re.compile(rb"^(>*From )", re.MULTILINE)


def large_messages(seed):
    """(separator address, date, bytes) of the test generator's messages, endlessly."""
    count = 0
    batch = 1000
    while True:
        made = generator.generate(seed + count, batch)
        for number, spec in enumerate(made["messages"]):
            index = count + number
            message = generator._normalise(spec, index)
            yield f"sender{index}@example.com", message["date"], generator.build_message(message, index)
        count += batch


FIRST = ["Anna", "Ben", "Chloé", "David", "Elif", "Fatima", "Georg", "Hana", "Ivan", "Jürgen", "Kenji", "Lucía",
         "Marek", "Nora", "Olivier", "Priya", "Quentin", "Rosa", "Søren", "Tomás", "Ulla", "Viktor", "Wei", "Yusuf"]
LAST = ["Andersen", "Brown", "Çelik", "Dubois", "Evans", "Fischer", "García", "Hoffmann", "Ito", "Jansen", "Kowalski",
        "Lefèvre", "Müller", "Nguyen", "Okafor", "Petrov", "Quist", "Rossi", "Schmidt", "Tanaka", "Urban", "Volkov",
        "Wagner", "Zhang"]
DOMAINS = ["example.org", "example.com", "example.net", "mail.example.de", "uni.example.edu", "corp.example.co.uk"]


def encoded_name(name):
    """The name as RFC 2047 "Q" words when it is not ASCII."""
    if name.isascii():
        return name
    raw = name.encode()
    return "=?utf-8?q?" + "".join(chr(b) if chr(b).isalnum() and b < 128 else f"={b:02X}" for b in raw) + "?="


def list_messages(seed):
    """(separator address, date, bytes) of mailing-list messages, endlessly."""
    rng = random.Random(seed)
    vocabulary = ["".join(rng.choice("abcdefghiklmnoprstuvwy") for _ in range(rng.randint(3, 10))) for _ in range(6000)]
    # Zipf-like: a few words are everywhere, most are rare.
    cumulative = list(itertools.accumulate(1 / (rank + 1) for rank in range(len(vocabulary))))
    senders = []
    for number in range(4000):
        name = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
        address = f"{name.split()[0].lower().encode('ascii', 'ignore').decode()}{number}@{rng.choice(DOMAINS)}"
        senders.append((name, address))
    words = lambda count: " ".join(rng.choices(vocabulary, cum_weights=cumulative, k=count))  # noqa: E731
    date = 1_262_304_000  # 2010-01-01
    thread = None
    index = 0
    while True:
        index += 1
        date += rng.randint(10, 900)
        if thread is None or rng.random() < 0.3:
            thread = {"subject": words(rng.randint(3, 8)).capitalize(), "ids": [], "last": ""}
        name, address = rng.choice(senders)
        domain = address.split("@")[1]
        stamp = email.utils.formatdate(date, usegmt=True)
        message_id = f"{rng.getrandbits(64):016x}.{index}@{domain}"
        reply = bool(thread["ids"])
        signature = base64.b64encode(rng.randbytes(256)).decode()
        head = [
            f"Return-Path: <{address}>",
            f"Received: from mail{index % 50}.{domain} (mail{index % 50}.{domain} [192.0.2.{index % 250}])",
            f"\tby lists.example.org (Postfix) with ESMTP id {rng.getrandbits(40):010X}",
            f"\tfor <list@lists.example.org>; {stamp}",
            f"Received: from [10.0.{index % 200}.{index % 250}] (unknown [198.51.100.{index % 250}])",
            f"\tby mail{index % 50}.{domain} (Postfix) with ESMTPSA id {rng.getrandbits(40):010X};",
            f"\t{stamp}",
            f"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d={domain}; s=s2020;",
            "\th=from:to:subject:date:message-id:in-reply-to:references;",
            f"\tbh={base64.b64encode(rng.randbytes(32)).decode()};",
            *(f"\t{'b=' if at == 0 else ''}{signature[at:at + 72]}" for at in range(0, len(signature), 72)),
            f"Message-ID: <{message_id}>",
            f"Date: {stamp}",
            f"From: {encoded_name(name)} <{address}>",
            "To: list@lists.example.org",
            f"Subject: {'Re: ' if reply else ''}[list] {thread['subject']}",
            *([f"In-Reply-To: <{thread['ids'][-1]}>", f"References: {' '.join(f'<{i}>' for i in thread['ids'][-4:])}"] if reply else []),
            "MIME-Version: 1.0",
            "Content-Type: text/plain; charset=utf-8; format=flowed",
            "Content-Transfer-Encoding: 8bit",
            "List-Id: Example discussion <list.lists.example.org>",
            "List-Unsubscribe: <mailto:list-request@lists.example.org?subject=unsubscribe>",
            "List-Archive: <https://lists.example.org/archive/list/>",
            "List-Post: <mailto:list@lists.example.org>",
            "List-Help: <mailto:list-request@lists.example.org?subject=help>",
            "List-Subscribe: <mailto:list-request@lists.example.org?subject=subscribe>",
            "Errors-To: list-bounces@lists.example.org",
            'Sender: "list" <list-bounces@lists.example.org>',
        ]
        own = [words(12) for _ in range(rng.randint(3, 14))]
        quoted = [f"> {line}" for line in thread["last"].split("\n")[:10] if line] if reply else []
        body = ([f"On {stamp}, someone wrote:"] + quoted + [""] if quoted else []) + own + ["", f"-- ", name]
        thread["ids"].append(message_id)
        thread["last"] = "\n".join(own)
        text = "\n".join(head) + "\n\n" + "\n".join(body) + "\n"
        yield address, date, text.encode()


def main():
    out, wanted = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    kind = sys.argv[4] if len(sys.argv) > 4 else "large"
    messages = {"large": large_messages, "list": list_messages}[kind](seed)
    written = 0
    count = 0
    with open(out, "wb") as f:
        while written < wanted:
            sender, date, body = next(messages)
            chunk = f"From {sender} {time.asctime(time.gmtime(date))}\n".encode() + QUOTE.sub(rb">\1", body) + b"\n"
            f.write(chunk)
            written += len(chunk)
            count += 1
    print(f"{out}: {count} messages, {written} bytes")


if __name__ == "__main__":
    main()
