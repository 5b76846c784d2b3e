import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import PostalMime from 'postal-mime';
import { collectScan, memorySource } from '../src/explorer/engine/reader-interface.js';
import { extractMsg, openMsg } from '../src/explorer/formats/msg.js';
import { checkCompoundFile } from '../src/explorer/formats/msg-compound.js';
import { makeMsg, melaRtf } from './explorer-msg-maker.js';

const fixtures = new URL('./fixtures/explorer-msg/', import.meta.url);
const normalise = (text) => (text ?? '').replace(/\r\n/g, '\n').trim();
const header = (fields) => ({
  id: 0,
  folderId: 'f1',
  from: '',
  fromAddress: '',
  to: '',
  subject: '',
  date: 0,
  size: 0,
  maybeAttachments: false,
  ...fields,
});

test('the sample MSG files read as their EML conversions do', async () => {
  const names = readdirSync(fixtures).filter((name) => name.endsWith('.msg'));
  assert.equal(names.length, 6);
  for (const name of names) {
    const msgBytes = new Uint8Array(readFileSync(new URL(name, fixtures)));
    const eml = await PostalMime.parse(readFileSync(new URL(name.replace(/\.msg$/, '.eml'), fixtures)));
    const reader = await openMsg(memorySource(name, msgBytes));
    const [record] = (await collectScan(reader)).messages;
    assert.equal(record.subject, eml.subject, name);
    assert.equal(record.size, msgBytes.length, name);
    assert.equal(record.from, eml.from?.name || eml.from?.address || '', name);
    // One sample's sender is an Exchange path whose SMTP address only its
    // transport headers know; the converter took it from there.
    if (record.fromAddress) assert.equal(record.fromAddress, eml.from.address, name);
    const loaded = await reader.load(null, header(record));
    assert.equal(normalise(loaded.text), normalise(eml.text), name);
    const emlFiles = eml.attachments.map((a) => a.filename).filter(Boolean);
    for (const file of emlFiles)
      assert.ok(
        loaded.attachments.some((a) => a.name === file),
        `${name}: ${file}`,
      );
  }
});

test('an HTML body stored in a code page is decoded in it, not as UTF-8', () => {
  // "Привет" in Windows-1251.
  const html = new Uint8Array([0x3c, 0x70, 0x3e, 0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x3c, 0x2f, 0x70, 0x3e]);
  assert.equal(extractMsg(makeMsg({ subject: 's', html, codePage: 1251 })).html, '<p>Привет</p>');
  const utf8 = new TextEncoder().encode('<meta charset="utf-8"><p>Grüße</p>');
  assert.equal(extractMsg(makeMsg({ subject: 's', html: utf8 })).html, '<meta charset="utf-8"><p>Grüße</p>');
});

test('a message whose only body is compressed RTF shows its text with the RTF note', async () => {
  const bytes = makeMsg({ subject: 'rtf only', rtf: melaRtf('{\\rtf1\\ansi Hello {\\b bold} world\\par}') });
  const reader = await openMsg(memorySource('r.msg', bytes));
  const loaded = await reader.load(null, header({ subject: 'rtf only' }));
  assert.equal(loaded.bodyNote, 'rtf');
  assert.match(loaded.text, /Hello bold world/);
});

test('the assembled source nests related inside mixed, alternative only with a plain body', async () => {
  const base = {
    subject: 'Bericht für Q3',
    senderName: 'Ann Example',
    senderSmtp: 'ann@example.com',
    date: Date.UTC(2024, 2, 5, 10, 0, 0),
    recipients: [
      { name: 'Bob', address: 'bob@example.org' },
      { name: 'Cy', address: 'cy@example.org', type: 2 },
    ],
    html: new TextEncoder().encode('<p>see <img src="cid:logo@x"></p>'),
    codePage: 65001,
    attachments: [
      { name: 'logo.png', mime: 'image/png', contentId: 'logo@x', data: new Uint8Array([1, 2, 3]) },
      { name: 'report.pdf', mime: 'application/pdf', data: new Uint8Array([4, 5]) },
    ],
  };
  const cases = [
    ['HTML only', base, ['mixed', 'related']],
    ['HTML and plain text', { ...base, body: 'see the logo' }, ['mixed', 'alternative', 'related']],
  ];
  for (const [label, message, nesting] of cases) {
    const reader = await openMsg(memorySource('a.msg', makeMsg(message)));
    const raw = await reader.raw(null, header({}), 1_000_000);
    const text = new TextDecoder().decode(raw.bytes);
    assert.equal(raw.generated, true, label);
    assert.equal(raw.truncated, false, label);
    const found = [...text.matchAll(/Content-Type: multipart\/(\w+)/g)].map((m) => m[1]);
    assert.deepEqual(found, nesting, label);
    assert.match(text, /^Date: Tue, 05 Mar 2024 10:00:00 \+0000\r\n/, label);
    assert.match(text, /\r\nFrom: Ann Example <ann@example\.com>\r\n/, label);
    assert.match(text, /\r\nTo: Bob <bob@example\.org>\r\nCc: Cy <cy@example\.org>\r\n/, label);
    assert.match(text, /\r\nSubject: =\?UTF-8\?B\?/, label);
    assert.match(text, /Content-ID: <logo@x>/, label);
    assert.match(text, /Content-Disposition: attachment; filename="report\.pdf"/, label);
    const cut = await reader.raw(null, header({}), 100);
    assert.equal(cut.truncated, true);
    assert.ok(cut.bytes.length <= 100);
  }
});

/**
 * A valid compound file with one field changed, for the damage cases.
 * @param {(view: DataView) => void} change
 */
function damagedMsg(change) {
  const bytes = makeMsg({ subject: 'x', body: 'y'.repeat(5000), recipients: [{ name: 'a', address: 'a@b.c' }] });
  change(new DataView(bytes.buffer));
  return bytes;
}

test('compound files with loops or sectors past the end are refused at once', async () => {
  const sectorSize = 512;
  const fatAt = (view) => (view.getInt32(0x4c, true) + 1) * sectorSize;
  const cases = [
    [
      'a FAT chain that loops',
      (view) => {
        const dir = view.getInt32(0x30, true);
        view.setInt32(fatAt(view) + 4 * dir, dir, true);
      },
    ],
    ['a directory start past the end', (view) => view.setInt32(0x30, 100000, true)],
    [
      'a directory sibling pointing back',
      (view) => {
        const dirAt = (view.getInt32(0x30, true) + 1) * sectorSize;
        // Entry 1's right sibling points at entry 1 itself.
        view.setInt32(dirAt + 128 + 72, 1, true);
      },
    ],
    ['a FAT sector number past the end', (view) => view.setInt32(0x4c, 99999, true)],
    [
      'a mini FAT chain that loops',
      (view) => {
        const mini = view.getInt32(0x3c, true);
        view.setInt32(fatAt(view) + 4 * mini, mini, true);
        view.setInt32(0x40, 0x7fffffff, true);
      },
    ],
  ];
  for (const [label, change] of cases) {
    const bytes = damagedMsg(change);
    assert.throws(() => checkCompoundFile(bytes), /This MSG file is damaged/, label);
    const reader = await openMsg(memorySource('d.msg', bytes));
    await assert.rejects(collectScan(reader), /damaged/, label);
  }
  assert.doesNotThrow(() => checkCompoundFile(damagedMsg(() => {})));
});
