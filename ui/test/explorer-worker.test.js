import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { zipSync } from 'fflate';
import { checkDescriptor, readRefusal } from '../src/explorer/engine/file-source.js';
import { tokenize } from '../src/explorer/engine/search.js';
import { subjectSortKey } from '../src/explorer/engine/list-order.js';
import { connect, enc, mboxOf } from './explorer-support.js';

const MiB = 1024 * 1024;

/** A PST-like head: "!BDN", a version word at 10, byte 513. */
function pstHead(size, version, crypt = 1) {
  const bytes = new Uint8Array(size);
  bytes.set(enc.encode('!BDN'));
  bytes[10] = version & 0xff;
  bytes[11] = version >> 8;
  if (size > 513) bytes[513] = crypt;
  return bytes;
}

test('files are recognised or refused by their first bytes and their name', async () => {
  const files = {
    '/d/letter.txt': enc.encode('Return-Path: <a@b.c>\nFROM: Ann <ann@example.com>\nSubject: hi\n\nbody\n'),
    '/d/notes.txt': enc.encode('Just some notes.\nNothing else.\n'),
    '/d/body.eml': enc.encode('no headers at all'),
    '/d/old.pst': pstHead(600, 14),
    '/d/locked.pst': pstHead(600, 23, 2),
    '/d/x.pst': pstHead(300, 23),
    '/d/odd.pst': pstHead(600, 99),
    '/d/box': enc.encode('From a@b.c Mon Jan  1 00:00:00 2024\nSubject: s\n\nx\n'),
    '/d/empty.mbox': new Uint8Array(0),
    '/d/export.zip': zipSync({ 'Local/com.microsoft.__Messages/Inbox/message_00001.xml': enc.encode('<emails><email/></emails>') }),
    '/d/plain.zip': zipSync({ 'notes/readme.txt': enc.encode('hello') }),
  };
  const { add } = connect(files);
  const cases = [
    ['/d/letter.txt', { ok: true, format: 'eml' }],
    ['/d/notes.txt', { ok: false, reason: 'unsupported' }],
    ['/d/body.eml', { ok: true, format: 'eml' }],
    ['/d/old.pst', { ok: false, reason: 'outlook-ansi' }],
    ['/d/locked.pst', { ok: false, reason: 'outlook-encrypted' }],
    ['/d/x.pst', { ok: false, reason: 'read' }],
    ['/d/odd.pst', { ok: false, reason: 'read' }],
    ['/d/box', { ok: true, format: 'mbox' }],
    ['/d/empty.mbox', { ok: false, reason: 'unsupported' }],
    ['/d/export.zip', { ok: true, format: 'olm' }],
    ['/d/plain.zip', { ok: false, reason: 'unsupported' }],
  ];
  for (const [path, expected] of cases) {
    const result = await add(path);
    assert.deepEqual({ ...result, folderId: undefined }, { ...expected, folderId: undefined }, path);
  }
  assert.deepEqual(await add('/d/box', { size: 2 * MiB }).then((r) => r.ok), true);
  const tooLarge = await connect(files).source.addFile({ path: '/d/box', name: 'box', size: 100 }, { maxBytes: 99 });
  assert.deepEqual(tooLarge, { ok: false, reason: 'too-large' });
});

test('descriptors and read requests are checked before anything is read', () => {
  assert.throws(() => checkDescriptor({ path: '/a', name: 3, size: 1 }), /^TypeError: invalid FileDescriptor: name must be a string$/);
  assert.throws(() => checkDescriptor({ path: '/a', name: 'a', size: -1 }), /size must be a finite number of bytes, 0 or more/);
  assert.throws(() => checkDescriptor({ path: '/a', name: 'a', size: Infinity }), /size must be a finite number/);
  assert.throws(() => checkDescriptor({ path: '/a', name: 'a', size: 1, folder: 7 }), /folder must be a string when it is given/);
  const registered = new Map([
    ['/big', 100 * MiB],
    ['/small', MiB],
    ['/tiny', 10],
  ]);
  const cases = [
    [{ path: '/nope', start: 0, end: 1 }, 'unknown path'],
    [{ path: '/big', start: 0, end: 4 * MiB + 1 }, 'range too long'],
    [{ path: '/big', start: 0, end: 4 * MiB }, null],
    [{ path: '/big', start: 5, end: 5 }, 'range outside the file'],
    [{ path: '/big', start: -1, end: 5 }, 'range outside the file'],
    [{ path: '/big', start: 0.5, end: 5 }, 'range outside the file'],
    [{ path: '/tiny', start: 0, end: 11 }, 'range outside the file'],
    [{ path: '/big', start: 0, end: 100 * MiB, whole: true }, 'not a whole small file'],
    [{ path: '/small', start: 0, end: MiB, whole: true }, null],
    [{ path: '/tiny', start: 1, end: 10, whole: true }, 'not a whole small file'],
  ];
  for (const [request, expected] of cases) assert.equal(readRefusal(request, registered), expected, JSON.stringify(request));
});

const budget = [
  { from: 'Alice <alice@example.org>', to: 'x@y.z', subject: 'Invoice 42', date: 'Tue, 5 Mar 2024 10:00:00 +0000', body: 'please pay' },
  { from: 'Bob <bob@other.net>', subject: 'Re: Budget', date: 'Wed, 6 Mar 2024 10:00:00 +0000', body: 'numbers inside' },
  { from: 'carol@example.org', subject: 'AW: Budget', date: 'Thu, 7 Mar 2024 10:00:00 +0000', body: 'more numbers' },
  { from: 'dave@example.org', subject: 'Budget', date: 'Mon, 4 Mar 2024 10:00:00 +0000', body: 'first' },
  { from: 'eve@example.org', subject: '', date: 'Fri, 8 Mar 2024 10:00:00 +0000', body: 'empty subject' },
  { from: 'Zed <zed@example.org>', subject: 'Zebra crossing', date: 'Fri, 8 Mar 2024 10:00:00 +0000', body: 'stripes and budget talk' },
];

test('an MBOX is listed, sorted, searched through both indexes and closed again', async () => {
  const { source, add, textDone } = connect({ '/m/box.mbox': enc.encode(mboxOf(budget)) });
  const result = await add('/m/box.mbox');
  assert.equal(result.ok, true);
  await textDone();
  const [folder] = await source.listFolders();
  assert.deepEqual({ ...folder }, { id: result.folderId, name: 'box.mbox', format: 'mbox', count: 6, ready: true });
  const list = async (q) =>
    (await source.listMessages({ folderId: folder.id, locale: 'en', offset: 0, limit: 100, ...q })).items.map((h) => h.subject);
  assert.deepEqual(await list({}), ['Zebra crossing', '', 'AW: Budget', 'Re: Budget', 'Invoice 42', 'Budget']);
  assert.deepEqual(await list({ sort: 'date-asc' }), ['Budget', 'Invoice 42', 'Re: Budget', 'AW: Budget', '', 'Zebra crossing']);
  assert.deepEqual(await list({ sort: 'subject-asc' }), ['AW: Budget', 'Re: Budget', 'Budget', 'Invoice 42', 'Zebra crossing', '']);
  assert.deepEqual(await list({ sort: 'from-asc' }), ['Invoice 42', 'Re: Budget', 'AW: Budget', 'Budget', '', 'Zebra crossing']);
  const searches = [
    ['inv 2024', ['Invoice 42']],
    ['alice example', ['Invoice 42']],
    ['05.03.2024', ['Invoice 42']],
    ['budget', ['Zebra crossing', 'AW: Budget', 'Re: Budget', 'Budget']],
    ['stripes', ['Zebra crossing']],
    // One word only in the subject, the other only in the body: no index has both.
    ['zebra stripes', []],
    ['invoice pay', []],
    ['  ', ['Zebra crossing', '', 'AW: Budget', 'Re: Budget', 'Invoice 42', 'Budget']],
  ];
  for (const [query, expected] of searches) assert.deepEqual(await list({ query }), expected, query);
  const page = await source.listMessages({ folderId: folder.id, sort: 'date-desc', offset: 2, limit: 2 });
  assert.equal(page.total, 6);
  assert.deepEqual(
    page.items.map((h) => h.subject),
    ['AW: Budget', 'Re: Budget'],
  );
  const ids = await source.listIds({ folderId: folder.id, query: 'budget' });
  const loaded = await source.loadMessage(ids[0]);
  assert.equal(loaded.text.trim(), 'stripes and budget talk');
  assert.equal(new TextDecoder().decode((await source.loadRaw(ids[0], 5)).bytes), 'From:');
  const removed = await source.closeFolder(folder.id);
  assert.equal(removed.length, 6);
  assert.deepEqual(await source.listFolders(), []);
  await assert.rejects(source.loadMessage(ids[0]), /message not found/);
});

test('EML files with the same label share a folder; unlabelled ones go to the single messages', async () => {
  const eml = (subject, date) => enc.encode(`From: a@b.c\nSubject: ${subject}\nDate: ${date}\n\nx\n`);
  const files = {
    '/e/1.eml': eml('one', 'Mon, 4 Mar 2024 10:00:00 +0000'),
    '/e/2.eml': eml('two', 'Sun, 3 Mar 2024 10:00:00 +0000'),
    '/e/3.eml': eml('three', 'Mon, 4 Mar 2024 10:00:00 +0000'),
    '/e/4.eml': eml('four', 'Mon, 4 Mar 2024 10:00:00 +0000'),
  };
  const { source, add } = connect(files);
  await source.setSinglesName('Loose mail');
  const a = await add('/e/1.eml', { folder: ' work\\2024//' });
  const b = await add('/e/2.eml', { folder: '/work/2024' });
  const c = await add('/e/3.eml');
  const d = await add('/e/4.eml', { folder: 'work/2024' });
  assert.equal(a.folderId, b.folderId);
  assert.equal(a.folderId, d.folderId);
  assert.notEqual(a.folderId, c.folderId);
  const folders = await source.listFolders();
  assert.deepEqual(
    folders.map((f) => [f.name, f.count, f.ready]),
    [
      ['work/2024', 3, true],
      ['Loose mail', 1, true],
    ],
  );
  const { items } = await source.listMessages({ folderId: a.folderId, sort: 'date-asc', offset: 0, limit: 10 });
  assert.deepEqual(
    items.map((h) => h.subject),
    ['two', 'one', 'four'],
  );
});

test('the text index stops at 300 MiB of opened files; headers stay searchable', async () => {
  const head = enc.encode(
    mboxOf([
      { subject: 'huge file', body: 'okapi' },
      { subject: 'padding', body: '' },
    ]),
  );
  const size = 301 * MiB;
  const big = {
    size,
    read(offset, len) {
      const out = new Uint8Array(len).fill(0x62);
      if (offset < head.length) out.set(head.subarray(offset, Math.min(head.length, offset + len)));
      return out;
    },
  };
  const small = enc.encode(mboxOf([{ subject: 'small', body: 'giraffe' }]));
  const { source, add, textDone } = connect({ '/s.mbox': small, '/big.mbox': big });
  const first = await add('/s.mbox');
  await textDone();
  assert.equal((await source.listIds({ folderId: first.folderId, query: 'giraffe' })).length, 1);
  const second = await add('/big.mbox');
  await textDone();
  assert.equal(source.status().headersOnly, true);
  assert.equal((await source.listIds({ folderId: second.folderId, query: 'okapi' })).length, 0);
  assert.equal((await source.listIds({ folderId: second.folderId, query: 'huge' })).length, 1);
  const [, bigFolder] = await source.listFolders();
  assert.equal(bigFolder.count, 2);
  await source.closeFolder(first.folderId);
  assert.equal(source.status().headersOnly, true);
});

test('a worker that does not answer clear is replaced, and its late answers are ignored', async () => {
  const files = { '/a.mbox': enc.encode(mboxOf([{ subject: 'a' }])) };
  const { source, add, workers } = connect(files, { ignore: ['clear'], clearTimeoutMs: 50 });
  await add('/a.mbox');
  await source.clear();
  assert.equal(workers.length, 2);
  assert.equal(workers[0].terminated, true);
  assert.deepEqual(await source.listFolders(), []);
  // The old worker's change notice arrives late and changes nothing.
  workers[0].onmessage?.({ data: { kind: 'change', folders: [{ id: 'f1' }], status: {} } });
  assert.deepEqual(source.currentFolders(), []);
});

test('tokens break at white space and punctuation; reply prefixes go before sorting', () => {
  assert.deepEqual(tokenize('Alice.Smith@Example.org, "Q3-report"\n2024'), ['alice', 'smith', 'example', 'org', 'q3', 'report', '2024']);
  const cases = [
    ['Re: Budget', 'Budget'],
    ['RE[2]: AW: fwd : Budget', 'Budget'],
    ['Antw:Budget', 'Budget'],
    ['Reply: Budget', 'Reply: Budget'],
    ['  Budget  ', 'Budget'],
  ];
  for (const [subject, key] of cases) assert.equal(subjectSortKey(subject), key, subject);
});

test('an Outlook file gets its own folder and one per Outlook folder; closing it closes them all', async () => {
  const pst = new Uint8Array(readFileSync(new URL('../node_modules/pst-extractor/example/testdata/enron.pst', import.meta.url)));
  const msg = new Uint8Array(readFileSync(new URL('./fixtures/explorer-msg/plain_jpeg_attached.msg', import.meta.url)));
  const { source, add } = connect({ '/p/enron.pst': pst, '/p/a.msg': msg });
  const opened = await add('/p/enron.pst');
  assert.deepEqual(opened, { ok: true, format: 'pst', folderId: opened.folderId });
  const single = await add('/p/a.msg');
  assert.equal(single.format, 'msg');
  const folders = await source.listFolders();
  const own = folders.filter((f) => f.fileId === opened.folderId);
  assert.equal(own[0].id, opened.folderId);
  assert.equal(own[0].count, 71);
  assert.equal(
    own.slice(1).reduce((sum, f) => sum + f.count, 0),
    71,
  );
  assert.ok(own.slice(1).every((f) => f.ready && typeof f.depth === 'number'));
  const removed = await source.closeFolder(own[2].id);
  assert.equal(removed.length, 71);
  assert.deepEqual(
    (await source.listFolders()).map((f) => f.format),
    ['msg'],
  );
});

test('a read the native side never answers fails after the timeout; calls cut by a restart end as closed', async () => {
  const files = { '/a.mbox': enc.encode(mboxOf([{ subject: 'a' }])) };
  // A page whose reads hang: the worker hears "timeout" and the file fails as unreadable.
  const { source } = connect(files, { invoke: () => new Promise(() => {}), readTimeoutMs: 50 });
  assert.deepEqual(await source.addFile({ path: '/a.mbox', name: 'a.mbox', size: files['/a.mbox'].length }), { ok: false, reason: 'read' });
  assert.match(source.status().error ?? '', /timeout/);
  // A worker that never answers: clear replaces it and the waiting add ends as closed.
  const stuck = connect(files, { ignore: ['addDescriptor', 'clear'], clearTimeoutMs: 30 });
  const adding = stuck.add('/a.mbox');
  await stuck.source.clear();
  assert.deepEqual(await adding, { ok: false, reason: 'closed' });
});

test('a load cut short by closing its file fails as closed, not as a read error', async () => {
  // Over 1 MiB, so its reads go to the page each time.
  const files = { '/a.mbox': enc.encode(mboxOf([{ subject: 'a', body: 'x'.repeat(1_200_000) }])) };
  let release;
  let hold = false;
  const { source, add } = connect(files, {
    invoke: async (_name, args) => {
      if (hold) await new Promise((resolve) => (release = resolve));
      return files['/a.mbox'].slice(args.offset, args.offset + args.len).buffer;
    },
  });
  const opened = await add('/a.mbox');
  const [id] = await source.listIds({ folderId: opened.folderId });
  hold = true;
  const loading = source.loadMessage(id);
  await source.closeFolder(opened.folderId);
  release?.();
  await assert.rejects(loading, (error) => error.name === 'ReadClosedError');
});
