// .eml files that begin with an MBOX separator line ("From sender date"), as
// many tools save single messages: one message is read as that message,
// without the line; more than one separator keeps the file an MBOX.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectFormat, DETECT_BYTES } from '../src/explorer/engine/detect.js';
import { collectScan, memorySource } from '../src/explorer/engine/reader-interface.js';
import { openEml } from '../src/explorer/formats/eml.js';
import { MBOX_SCAN_STEP } from '../src/explorer/formats/mbox.js';
import { connect, enc } from './explorer-support.js';

const dec = new TextDecoder();
const separator = (n) => `From sender${n}@example.com Mon Jan  ${n} 10:00:00 2024\n`;
const message = (n, body = `Body ${n}\n`) => `From: Sender ${n} <s${n}@example.com>\nSubject: Message ${n}\n\n${body}`;

test('a file named .eml with one separator line is a message; with more it is an MBOX', async () => {
  const big = enc.encode(`${separator(1)}${message(1, 'x'.repeat(MBOX_SCAN_STEP))}\n${separator(2)}${message(2)}`);
  const bigSingle = enc.encode(`${separator(1)}${message(1, 'x'.repeat(MBOX_SCAN_STEP + 100))}`);
  const cases = [
    ['one.eml', separator(1) + message(1), 'eml'],
    ['ONE.EML', separator(1) + message(1, 'From the desk of Sender 1: no time, no year.\n>From quoted\n'), 'eml'],
    ['two.eml', `${separator(1)}${message(1)}\n${separator(2)}${message(2)}`, 'mbox'],
    ['late.eml', `${separator(1)}${message(1, 'x'.repeat(2 * DETECT_BYTES))}\n${separator(2)}${message(2)}`, 'mbox'],
    ['big.eml', big, 'mbox'],
    ['big-single.eml', bigSingle, 'eml'],
    ['plain.eml', message(1), 'eml'],
    ['one.mbox', separator(1) + message(1), 'mbox'],
    ['one', separator(1) + message(1), 'mbox'],
  ];
  for (const [name, content, format] of cases) {
    const bytes = typeof content === 'string' ? enc.encode(content) : content;
    const file = memorySource(name, bytes);
    assert.deepEqual(await detectFormat(bytes.subarray(0, DETECT_BYTES), file), { format }, name);
  }
});

test('the separator line is not part of the message: not in the list, the pane or the source', async () => {
  for (const eol of ['\n', '\r\n']) {
    const text = [
      'From sender@example.com Mon Jan  1 10:00:00 2024',
      'From: Ann <ann@example.com>',
      'Subject: Saved from a mailbox',
      '',
      '>From the start of a line',
      'last line',
      '',
    ].join(eol);
    const reader = await openEml(memorySource('saved.eml', enc.encode(text)));
    const { messages } = await collectScan(reader);
    assert.deepEqual(
      messages.map((m) => [m.from, m.fromAddress, m.subject, m.date]),
      [['Ann', 'ann@example.com', 'Saved from a mailbox', 0]],
    );
    const loaded = await reader.load(null, { ...messages[0], id: 0, folderId: 'f1' });
    assert.deepEqual(loaded.fromList, [{ name: 'Ann', address: 'ann@example.com' }]);
    assert.match(loaded.text, /^From the start of a line\r?\nlast line\s*$/);
    const message = text.slice(text.indexOf(eol) + eol.length, -eol.length).replace('>From', 'From');
    const raw = await reader.raw(null, messages[0], 1000);
    assert.deepEqual([dec.decode(raw.bytes), raw.truncated], [message, false]);
    const cut = await reader.raw(null, messages[0], 10);
    assert.deepEqual([dec.decode(cut.bytes), cut.truncated], ['From: Ann ', true]);
  }
});

test('a folder of such .eml files opens as one folder; a several-message .eml as an MBOX of its own', async () => {
  const files = {
    '/m/1.eml': enc.encode(separator(1) + message(1)),
    '/m/2.eml': enc.encode(separator(2) + message(2)),
    '/m/3.eml': enc.encode(message(3)),
    '/m/box.eml': enc.encode(`${separator(4)}${message(4)}\n${separator(5)}${message(5)}`),
  };
  const { source, add } = connect(files);
  for (const path of Object.keys(files)) assert.equal((await add(path, { folder: 'm' })).ok, true, path);
  const folders = await source.listFolders();
  assert.deepEqual(folders.map((f) => [f.name, f.format, f.count]).sort(), [
    ['box.eml', 'mbox', 2],
    ['m', 'eml', 3],
  ]);
  const eml = folders.find((f) => f.format === 'eml');
  const { items } = await source.listMessages({ folderId: eml.id, sort: 'subject-asc', offset: 0, limit: 10 });
  assert.deepEqual(
    items.map((h) => [h.subject, h.from]),
    [
      ['Message 1', 'Sender 1'],
      ['Message 2', 'Sender 2'],
      ['Message 3', 'Sender 3'],
    ],
  );
});
