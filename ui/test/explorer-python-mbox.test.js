import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { collectScan, memorySource } from '../src/explorer/engine/reader-interface.js';
import { openMbox } from '../src/explorer/formats/mbox.js';

// Python's mailbox module writes the MBOX and reads it back: its messages,
// subjects and bodies are the oracle for ours.
const script = String.raw`
import email, email.policy, json, mailbox, sys
from email.message import EmailMessage
path = sys.argv[1]
box = mailbox.mbox(path, create=True)
bodies = [
    "plain body\n",
    "From the start of a line\n>From quoted once\nmiddle\n",
    "Grüße aus Köln\n",
    "no final line end",
    "\n\nleading empty lines\n",
]
for i, body in enumerate(bodies):
    m = EmailMessage()
    m["From"] = f"Sender {i} <s{i}@example.org>"
    m["To"] = "a@example.org, b@example.org"
    m["Subject"] = f"Subject {i} äö"
    m["Date"] = f"Tue, 0{i + 1} Oct 2024 10:00:00 +0200"
    m.set_content(body)
    box.add(m)
box.flush()
box.close()
out = []
read = lambda f: email.message_from_binary_file(f, policy=email.policy.default)
for m in mailbox.mbox(path, factory=read):
    out.append({"subject": str(m["subject"]), "body": m.get_content()})
print(json.dumps(out))
`;

test('an MBOX written by Python reads back with the subjects and bodies Python reads', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'qb-explorer-mbox-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const path = join(dir, 'py.mbox');
  const run = spawnSync('python3', ['-c', script, path], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const expected = JSON.parse(run.stdout);
  const reader = await openMbox(memorySource('py.mbox', new Uint8Array(readFileSync(path))));
  const { messages } = await collectScan(reader);
  assert.deepEqual(
    messages.map((m) => m.subject),
    expected.map((m) => m.subject),
  );
  for (const [i, message] of messages.entries()) {
    const loaded = await reader.load(message.ref, { ...message, id: i, folderId: 'f1' });
    // Python quotes "From " lines when it writes and never unquotes when it
    // reads, so its text still carries the quoting this reader takes away.
    const body = expected[i].body.replace(/^>(>*From )/gm, '$1');
    assert.equal(loaded.text.replace(/\r\n/g, '\n'), body, `message ${i}`);
  }
});
