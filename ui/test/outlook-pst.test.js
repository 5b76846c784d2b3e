import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPstReader, isMailClass, itemBodies, listRecord } from '../src/explorer/outlook/pst-reader.js';
import { searchText } from '../src/explorer/outlook/outlook-message.js';
import { rtfToText } from '../src/explorer/outlook/rtf-text.js';
import { buildPerson } from '../src/explorer/outlook/persons.js';
import { NOT_PST_TEXT } from '../src/explorer/outlook/pst-file.js';
import { memorySource } from '../src/explorer/engine/reader-interface.js';

const SAMPLES = path.join(import.meta.dirname, '../node_modules/pst-extractor/example/testdata');
const ENRON = path.join(SAMPLES, 'enron.pst');
const OST = path.join(SAMPLES, 'pstextractortest@outlook.com.ost');
const PDF_OST = path.join(SAMPLES, 'pstextractortestpdf@outlook.com.ost');
/** Containers that both the oracles and we leave out of folder paths. */
const WRAPPERS = new Set(['Top of Personal Folders', 'Root - Mailbox', 'Root - Public', 'IPM_SUBTREE', 'NON_IPM_SUBTREE']);
const HEADER = { id: 1, folderId: '', from: '', fromAddress: '', to: '', subject: '', date: 0, size: 0, maybeAttachments: false };

function source(bytes, name = 'x.pst') {
  return { name, size: bytes.length, read: async (start, end) => bytes.slice(start, Math.min(end, bytes.length)) };
}

async function scanFile(bytes) {
  const reader = await openPstReader(source(bytes), () => {});
  const folders = [];
  const messages = [];
  let skipped = 0;
  await reader.scan(
    { folder: (f) => folders.push(f), message: (m) => messages.push(m), skipped: (n) => (skipped += n), progress: () => {} },
    { cancelled: () => false, wantText: false },
  );
  const paths = new Map();
  for (const f of folders) paths.set(f.key, f.parent === null ? f.name : `${paths.get(f.parent)}/${f.name}`);
  const counts = new Map();
  for (const m of messages) counts.set(paths.get(m.folderKey), (counts.get(m.folderKey === null ? '' : paths.get(m.folderKey)) ?? 0) + 1);
  return { reader, folders, messages, skipped, counts, paths };
}

/**
 * Message counts per folder path as readpst (pst-utils) writes them, one file
 * per message. It runs in one process (-j 0): its forked jobs can die on the
 * OST sample without the parent noticing, and a crash of the whole run is
 * retried.
 */
function readpstCounts(file, attempt = 1) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'readpst-'));
  try {
    try {
      execFileSync('readpst', ['-j', '0', '-q', '-r', '-M', '-D', '-te', '-o', out, file], { stdio: 'ignore' });
    } catch (error) {
      if (attempt < 3) return readpstCounts(file, attempt + 1);
      throw error;
    }
    const counts = new Map();
    const walk = (dir, parts) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        if (entry.isDirectory()) walk(path.join(dir, entry.name), [...parts, entry.name]);
        else counts.set(parts.slice(1).join('/'), (counts.get(parts.slice(1).join('/')) ?? 0) + 1);
      }
    };
    walk(out, []);
    return counts;
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

/** Message and appointment counts as pffexport (pff-tools) exports the items. */
function pffexportCounts(file) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'pffexport-'));
  try {
    execFileSync('pffexport', ['-q', '-m', 'items', '-t', path.join(out, 'x'), file], { stdio: 'ignore' });
    const counts = new Map();
    let appointments = 0;
    const walk = (dir, parts) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        if (!entry.isDirectory()) continue;
        if (/^(Message|Meeting)\d+$/.test(entry.name)) {
          const key = parts.filter((p) => !WRAPPERS.has(p)).join('/');
          counts.set(key, (counts.get(key) ?? 0) + 1);
        } else if (/^Appointment\d+$/.test(entry.name)) appointments++;
        else if (entry.name !== 'Attachments') walk(path.join(dir, entry.name), [...parts, entry.name]);
      }
    };
    walk(path.join(out, 'x.export'), []);
    return { counts, appointments };
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

const nonEmpty = (counts) => new Map([...counts].filter(([, n]) => n > 0).sort());

test('the sample PST and OST list the folders and message counts that readpst and pffexport report', async () => {
  for (const file of [ENRON, OST]) {
    const { counts, messages } = await scanFile(fs.readFileSync(file));
    assert.deepEqual(nonEmpty(counts), nonEmpty(readpstCounts(file)), `readpst ${path.basename(file)}`);
    assert.deepEqual(nonEmpty(counts), nonEmpty(pffexportCounts(file).counts), `pffexport ${path.basename(file)}`);
    assert.ok(
      messages.every((m) => typeof m.ref === 'object' && m.date > 0),
      'every record has a date',
    );
  }
});

test('the OST unwraps its root containers, lists meeting requests and counts calendar items as skipped', async () => {
  const { folders, messages, skipped, paths } = await scanFile(fs.readFileSync(OST));
  const top = folders.filter((f) => f.depth === 0).map((f) => f.name);
  for (const name of ['Inbox', 'Calendar', 'Contacts', 'Sent Items', 'EFORMS REGISTRY']) assert.ok(top.includes(name), name);
  for (const name of WRAPPERS) assert.ok(!folders.some((f) => f.name === name), name);
  assert.ok(messages.some((m) => paths.get(m.folderKey) === 'Inbox' && /^Invitation:/.test(m.subject)));
  assert.equal(skipped, pffexportCounts(OST).appointments);
  const inbox = folders.find((f) => f.name === 'Calendar');
  assert.equal(messages.filter((m) => m.folderKey === inbox.key).length, 0);
});

test('the Enron sample keeps its folder tree below the personal folders', async () => {
  const { folders } = await scanFile(fs.readFileSync(ENRON));
  assert.deepEqual(
    folders.map((f) => `${f.depth}:${f.name}`),
    [
      '0:Deleted Items',
      '0:lokay-m',
      '1:MLOKAY (Non-Privileged)',
      '2:Personal',
      '2:Sent Items',
      '2:Systems',
      '2:TW-Commercial Group',
      '0:Search Root',
      '0:SPAM Search Folder 2',
    ],
  );
});

test('messages load with their bodies, recipients and attachments, and assemble to MIME', async () => {
  const { reader, messages } = await scanFile(fs.readFileSync(OST));
  const sync = messages.find((m) => m.subject.startsWith('Synchronization Log'));
  const loaded = await reader.load(sync.ref, { ...HEADER, subject: sync.subject });
  assert.equal(loaded.bodyNote, 'rtf');
  assert.match(loaded.text, /Synchronizing Mailbox/);

  const withFiles = messages.find((m) => m.maybeAttachments && /Welcome/.test(m.subject));
  const full = await reader.load(withFiles.ref, HEADER);
  assert.ok(full.html?.includes('<'));
  assert.ok(full.attachments.length > 0 && full.attachments.every((a) => a.data.length === a.size));
  assert.equal(full.header.subject, withFiles.subject);

  const raw = await reader.raw(withFiles.ref, HEADER, 1 << 30);
  const text = new TextDecoder().decode(raw.bytes);
  assert.equal(raw.generated, true);
  assert.equal(raw.truncated, false);
  assert.match(text, /^MIME-Version: 1\.0\r$/m);
  assert.match(text, /boundary="=_quillbox_0_mixed"/);
  assert.ok(!/^Content-Type: .*\r\n(?!\s)/m.test(text.split('\r\n\r\n')[0].replace(/^Content-Type:.*$/m, '')));
  const cut = await reader.raw(withFiles.ref, HEADER, 100);
  assert.equal(cut.bytes.length, 100);
  assert.equal(cut.truncated, true);
});

test('header checks refuse ANSI and highly encrypted files and reject what is no PST', async () => {
  const good = fs.readFileSync(ENRON).subarray(0, 4096);
  const patched = (offset, value) => {
    const copy = Uint8Array.from(good);
    copy[offset] = value;
    return copy;
  };
  const cases = [
    [patched(10, 14), { reason: 'outlook-ansi' }],
    [patched(10, 15), { reason: 'outlook-ansi' }],
    [patched(513, 2), { reason: 'outlook-encrypted' }],
    [patched(10, 99), { message: NOT_PST_TEXT }],
    [patched(0, 0x20), { message: NOT_PST_TEXT }],
    [good.subarray(0, 300), { message: NOT_PST_TEXT }],
  ];
  for (const [bytes, expected] of cases)
    await assert.rejects(
      openPstReader(source(bytes), () => {}),
      expected,
    );
});

test('damaged files end in an error or a partial list, never a hang', async () => {
  const whole = fs.readFileSync(ENRON);
  // Cut short: the B-trees point past the end.
  await assert.rejects(openPstReader(source(whole.subarray(0, 1 << 20)), () => {}));
  // The node B-tree's root moved outside the file.
  const outside = Uint8Array.from(whole);
  new DataView(outside.buffer).setUint32(0xe0 + 8, 0x7fffff00, true);
  await assert.rejects(openPstReader(source(outside), () => {}));
  // Random damage across the file: each variant opens and scans, or fails, in bounded time.
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  for (let round = 0; round < 25; round++) {
    const bytes = Uint8Array.from(whole);
    for (let i = 0; i < 40; i++) bytes[1024 + Math.floor(random() * (bytes.length - 1024))] = Math.floor(random() * 256);
    const started = Date.now();
    try {
      await scanFile(bytes);
    } catch {
      // An error is an acceptable end.
    }
    assert.ok(Date.now() - started < 20000, `round ${round} took too long`);
  }
});

test('mail classes and people follow the Outlook rules', () => {
  const classes = [
    ['', true],
    ['IPM', true],
    ['IPM.Note', true],
    ['ipm.note.smime', true],
    ['IPM.Schedule.Meeting.Request', true],
    ['REPORT.IPM.Note.NDR', true],
    ['IPM.Contact', false],
    ['IPM.Appointment', false],
    ['IPM.StickyNote', false],
    ['IPMX', false],
  ];
  for (const [value, expected] of classes) assert.equal(isMailClass(value), expected, value);
  const people = [
    [['Ann', 'EX', '/O=ORG/CN=ann', ''], { name: 'Ann', address: '' }],
    [['Ann', 'EX', '/O=ORG/CN=ann', 'ann@example.org'], { name: 'Ann', address: 'ann@example.org' }],
    [['', 'SMTP', 'bob@example.org', ''], { name: 'bob@example.org', address: 'bob@example.org' }],
    [['Bob', 'smtp', 'bob <x>@example.org', ''], { name: 'Bob', address: '' }],
    [['', 'EX', '/O=ORG', ''], null],
  ];
  for (const [args, expected] of people) assert.deepEqual(buildPerson(...args), expected, args.join('|'));
});

test('opening reports its progress from the B-tree pages read, up to 8 %', async () => {
  for (const file of [ENRON, OST]) {
    const seen = [];
    await openPstReader(source(fs.readFileSync(file)), (fraction) => seen.push(fraction));
    assert.ok(seen.length > 2, path.basename(file));
    assert.ok(
      seen.every((f, i) => f >= 0 && f <= 0.08 && (i === 0 || f >= seen[i - 1] - 1e-9)),
      path.basename(file),
    );
    assert.ok(Math.max(...seen.slice(0, -1)) > 0.06, `${path.basename(file)} reached ${Math.max(...seen.slice(0, -1))}`);
  }
});

test('reads that go round in circles stop at the read budget', async () => {
  const { PstSource, LOOPING_TEXT } = await import('../src/explorer/outlook/pst-file.js');
  const bytes = new Uint8Array(4096);
  const reads = new PstSource(source(bytes), 512);
  const api = reads.api();
  const buffer = new ArrayBuffer(512);
  reads.begin();
  await assert.rejects(
    async () => {
      for (let i = 0; i < 100000; i++) await api.readFile(buffer, 0, 512, 0);
    },
    { message: LOOPING_TEXT },
  );
  reads.begin();
  assert.equal(await api.readFile(buffer, 0, 512, 512), 512);
});

test('the message list reads no item in full, so never a body', async () => {
  const { PstFile } = await import('../src/explorer/outlook/pst-file.js');
  const original = PstFile.prototype.item;
  const lean = PstFile.prototype.leanItem;
  let full = 0;
  PstFile.prototype.item = function (...args) {
    full++;
    return original.apply(this, args);
  };
  PstFile.prototype.leanItem = function (...args) {
    full++;
    return lean.apply(this, args);
  };
  try {
    for (const file of [ENRON, OST]) {
      const { messages } = await scanFile(fs.readFileSync(file));
      assert.ok(messages.length > 0);
    }
    assert.equal(full, 0);
  } finally {
    PstFile.prototype.item = original;
    PstFile.prototype.leanItem = lean;
  }
});

test("opening, listing and the library's later opening read the file only in the ranges read ahead, with and without text", async () => {
  for (const file of [ENRON, OST]) {
    for (const wantText of [false, true]) {
      const reader = await openPstReader(source(fs.readFileSync(file)), () => {});
      // Reads the read-ahead did not foresee go through the file's windows.
      const windows = reader.file.source.file;
      const unforeseen = [];
      const read = windows.read;
      windows.read = (position, length) => {
        unforeseen.push([position, length]);
        return read(position, length);
      };
      let messages = 0;
      await reader.scan(
        { folder: () => {}, message: () => messages++, skipped: () => {}, progress: () => {} },
        { cancelled: () => false, wantText },
      );
      assert.ok(messages > 0);
      assert.deepEqual(unforeseen, [], `${path.basename(file)}, text ${wantText}`);
      assert.equal(reader.file.source.cache.pieces.size + reader.file.source.cache.ranges.length, 0, 'everything read ahead was let go');
      // The library opens when a whole item is first wanted, from pages and maps read ahead.
      assert.equal(reader.file.inner, null, 'listing leaves the library closed');
      await reader.file.library();
      assert.deepEqual(unforeseen, [], `${path.basename(file)}, the library's opening`);
    }
  }
});

test('a B-tree page that points back at its root ends the walk, and opening fails within the read budget', async () => {
  const whole = fs.readFileSync(ENRON);
  for (const rootAt of [0xe0, 0xf0]) {
    const bytes = Uint8Array.from(whole);
    const view = new DataView(bytes.buffer);
    const root = view.getUint32(rootAt, true);
    // The first entry of the root page (an intermediate page) names the root itself.
    view.setUint32(root + 16, root, true);
    const file = source(bytes);
    let read = 0;
    const counted = {
      ...file,
      read: (start, end) => {
        read += end - start;
        return file.read(start, end);
      },
    };
    await assert.rejects(openPstReader(counted, () => {}));
    assert.ok(read <= 2 * (4 * bytes.length + (1 << 20)), `read ${read} bytes`);
  }
});

test('records and search text read in place agree with what the library reads of every item', async () => {
  for (const file of [ENRON, OST, PDF_OST]) {
    const bytes = fs.readFileSync(file);
    const reader = await openPstReader(source(bytes), () => {});
    const messages = [];
    await reader.scan(
      { folder: () => {}, message: (m) => messages.push(m), skipped: () => {}, progress: () => {} },
      { cancelled: () => false, wantText: true },
    );
    assert.ok(messages.length > 0);
    for (const message of messages) {
      const item = await reader.file.item(message.ref.node);
      const bodies = itemBodies(item);
      const text = searchText(bodies.text || (!bodies.html && bodies.rtf ? rtfToText(bodies.rtf) : ''), bodies.html);
      assert.deepEqual(
        message,
        { folderKey: message.folderKey, ...listRecord(item), ref: message.ref, text },
        `${path.basename(file)} item ${message.ref.node}`,
      );
    }
  }
});

test('read-ahead joins close pieces into one read, serves later pieces from the ranges it read, and keeps ranges within its budget', async () => {
  const { ReadAheadCache, fetchPieces } = await import('../src/explorer/outlook/pst-read-ahead.js');
  const MiB = 1 << 20;
  const bytes = new Uint8Array(80 * MiB);
  for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i / 4096) & 0xff;
  const file = memorySource('x.pst', bytes);
  const cache = new ReadAheadCache();
  const unbounded = () => ({ left: Infinity });
  const first = await fetchPieces(
    file,
    cache,
    [
      { start: 4096, length: 512 },
      { start: 8192, length: 512 },
      { start: 40 * MiB, length: 512 },
    ],
    unbounded(),
  );
  assert.deepEqual(file.reads, [
    [4096, 8704],
    [40 * MiB, 40 * MiB + 512],
  ]);
  assert.deepEqual([...cache.take(8192, 1)], [2]);
  // Inside a range read before: no read.
  const second = await fetchPieces(file, cache, [{ start: 6144, length: 100 }], unbounded());
  assert.equal(file.reads.length, 2);
  cache.release(first);
  cache.release(second);
  assert.equal(cache.pieces.size, 0);
  // Ranges beyond 32 MiB go, the least recently used first.
  const wholeRange = async (start) => cache.release(await fetchPieces(file, cache, [{ start, length: 16 * MiB }], unbounded()));
  await wholeRange(0);
  await wholeRange(16 * MiB);
  cache.take(4096, 1);
  await wholeRange(48 * MiB);
  assert.ok(cache.take(4096, 1), 'the range used lately stays');
  assert.equal(cache.take(16 * MiB, 1), null, 'the range not used since goes');
  assert.ok(cache.rangeBytes <= 32 * MiB);
  // Pieces that overlap are held as copies each: what they hold counts, beside what is read.
  const overlapping = Array.from({ length: 4096 }, (_, i) => ({ start: 70 * MiB + i, length: 4096 }));
  const allowance = { left: 1 * MiB };
  const held = await fetchPieces(file, new ReadAheadCache(), overlapping, allowance);
  assert.ok(held.length * 4096 <= 1 * MiB, `held ${held.length} pieces`);
  assert.ok(allowance.left >= 0);
});

test('the node layer joins data through XBLOCKs and XXBLOCKs, decodes compressible encryption and zlib blocks, finds subnodes through SIBLOCKs, and refuses trees nested too deep', async () => {
  const { PstNodes } = await import('../src/explorer/outlook/pst-nodes.js');
  const { zlibSync } = await import('fflate');
  const file = new Uint8Array(8192);
  const view = new DataView(file.buffer);
  const blocks = new Map();
  let at = 0;
  /** Places a block and records it as the block B-tree would (ib, cb by bid). */
  const place = (bid, bytes) => {
    file.set(bytes, at);
    blocks.set(bid, { ib: at, cb: bytes.length });
    at += 64 * Math.ceil(bytes.length / 64);
  };
  /** An internal block: btype, cLevel, cEnt, then 8-byte entries made of 8-byte values. */
  const internal = (btype, level, entries) => {
    const bytes = new Uint8Array(8 + entries.flat().length * 8);
    const v = new DataView(bytes.buffer);
    bytes[0] = btype;
    bytes[1] = level;
    v.setUint16(2, entries.length, true);
    entries.flat().forEach((value, i) => {
      v.setUint32(8 + 8 * i, value, true);
    });
    return bytes;
  };
  place(4, Uint8Array.from([0, 1]));
  place(8, Uint8Array.from([2]));
  place(12, Uint8Array.from([3, 4, 5]));
  place(6, internal(1, 1, [[4], [8]])); // XBLOCK
  place(10, internal(1, 1, [[12]])); // XBLOCK
  place(14, internal(1, 2, [[6], [10]])); // XXBLOCK
  place(
    18,
    internal(2, 0, [
      [0x21, 12, 0],
      [0x41, 8, 0],
    ]),
  ); // SLBLOCK {nid, bidData, bidSub}
  place(22, internal(2, 1, [[0x21, 18]])); // SIBLOCK {nid, bid}
  place(26, internal(1, 1, [[6]])); // an XBLOCK that lists an XBLOCK
  const text = new TextEncoder().encode('compressed '.repeat(40));
  place(28, zlibSync(text));
  place(30, internal(1, 1, [[28], [4]])); // itself stored compressed below
  place(34, zlibSync(file.subarray(blocks.get(30).ib, blocks.get(30).ib + blocks.get(30).cb)));
  const layout = /** @type {any} */ ({ blocks });
  const read = async (position, length) => file.subarray(position, position + length);
  const plain = new PstNodes(layout, read, { encryption: 0, pageSize: 512 });
  const fourK = new PstNodes(layout, read, { encryption: 0, pageSize: 4096 });
  const joined = (parts) => [...parts.flatMap((p) => [...p])];
  assert.deepEqual(joined(await plain.data(14)), [0, 1, 2, 3, 4, 5]);
  assert.deepEqual(joined(await plain.data(6)), [0, 1, 2]);
  // MS-PST 5.1: stored bytes 0 and 1 stand for 0x47 and 0xF1; the file keeps its bytes.
  assert.deepEqual(joined(await new PstNodes(layout, read, { encryption: 1, pageSize: 512 }).data(4)), [0x47, 0xf1]);
  assert.deepEqual([...file.subarray(0, 2)], [0, 1]);
  // Only files with 4 KiB pages compress blocks: elsewhere a zlib header is data like any other.
  assert.deepEqual(await fourK.data(28), [text]);
  assert.deepEqual(joined(await plain.data(28)), [...zlibSync(text)]);
  blocks.set(38, blocks.get(34));
  assert.deepEqual(joined(await fourK.data(38)), [...text, 0, 1]);
  assert.equal(await plain.subnode(22, 0x41), 8);
  assert.equal(await plain.subnode(18, 0x21), 12);
  assert.equal(await plain.subnode(22, 0x99), 0);
  await assert.rejects(plain.data(26), /nests too deep/);
  await assert.rejects(plain.data(42), /not found/);
  view.setUint16(blocks.get(14).ib + 2, 400, true);
  await assert.rejects(plain.data(14), /cut short/);
});
