#!/usr/bin/env python3
"""Writes an MBOX (mboxrd) of generated test messages of about the size asked for.

Usage: make-mbox.py OUT BYTES [SEED]

The messages come from the test mail generator (tests/support/mail/mailbox.py),
so their mix of kinds and sizes is the one the other tests use. Each message is
preceded by a separator line "From senderN@example.com <asctime date>" and body
lines that begin with "From " (after any ">") get one more ">" (mboxrd).
"""

import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support" / "mail"))
import mailbox as generator  # noqa: E402  (the test generator, not the standard module)

QUOTE = re.compile(rb"^(>*From )", re.MULTILINE)


def main():
    out, wanted = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    written = 0
    count = 0
    batch = 1000
    with open(out, "wb") as f:
        while written < wanted:
            made = generator.generate(seed + count, batch)
            for number, spec in enumerate(made["messages"]):
                index = count + number
                message = generator._normalise(spec, index)
                body = QUOTE.sub(rb">\1", generator.build_message(message, index))
                stamp = time.asctime(time.gmtime(message["date"]))
                chunk = f"From sender{index}@example.com {stamp}\n".encode() + body + b"\n"
                f.write(chunk)
                written += len(chunk)
                if written >= wanted:
                    count = index + 1
                    break
            else:
                count += batch
    print(f"{out}: {count} messages, {written} bytes")


if __name__ == "__main__":
    main()
