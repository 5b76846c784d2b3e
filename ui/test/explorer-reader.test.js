import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ReadClosedError,
  ReaderRefusal,
  checkReader,
  collectScan,
  guardedCallbacks,
  memorySource,
} from '../src/explorer/engine/reader-interface.js';
import { createWindowedReader } from '../src/explorer/engine/windowed-reader.js';
import { READ_CHUNK, createReadBroker } from '../src/explorer/engine/read-broker.js';

const KiB = 1024;
const MiB = 1024 * KiB;

/** Bytes whose value at i is i mod 251, so any slice shows where it came from. */
function patterned(length) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = i % 251;
  return bytes;
}

test('a reader must offer scan, load, raw and dispose', () => {
  const good = { scan: async () => {}, load: async () => ({}), raw: async () => ({}), dispose() {} };
  assert.equal(checkReader(good), good);
  assert.throws(() => checkReader(null), /must be an object/);
  assert.throws(() => checkReader({ ...good, raw: undefined }), /lacks raw\(\)/);
  const refusal = new ReaderRefusal('outlook-ansi');
  assert.equal(refusal.reason, 'outlook-ansi');
  assert.equal(new ReadClosedError().name, 'ReadClosedError');
});

test('scan reports reach the store only when they hang together', async () => {
  const reader = {
    async scan(cb) {
      cb.folder({ key: 'a', name: 'Inbox', parent: null, depth: 7 });
      cb.folder({ key: 'b', name: 'Sub', parent: 'a', depth: 0 });
      cb.folder({ key: 'c', name: 'Orphan', parent: 'zz', depth: 1 });
      cb.folder({ key: 'a', name: 'Again', parent: null, depth: 0 });
      cb.message({ folderKey: 'b', subject: 'kept' });
      cb.message({ folderKey: 'c', subject: 'dropped: unknown folder' });
      cb.message({ folderKey: null, subject: 'kept: no folders' });
      cb.skipped(3);
      cb.skipped(-1);
      cb.skipped(Number.NaN);
      cb.progress(0.5);
      cb.progress(0.2);
    },
    load: async () => ({}),
    raw: async () => ({}),
    dispose() {},
  };
  const found = await collectScan(reader);
  assert.deepEqual(
    found.folders.map((f) => [f.key, f.depth]),
    [
      ['a', 0],
      ['b', 1],
    ],
  );
  assert.deepEqual(
    found.messages.map((m) => m.subject),
    ['kept', 'kept: no folders'],
  );
  assert.equal(found.skipped, 3);

  const seen = [];
  const guarded = guardedCallbacks({ folder() {}, message() {}, skipped() {}, progress: (p) => seen.push(p) });
  for (const p of [0.3, 0.1, 2, Number.NaN]) guarded.progress(p);
  assert.deepEqual(seen, [0.3, 0.3, 1]);
});

test('windowed reads grow while they follow each other and start at a multiple of their size', async () => {
  const source = memorySource('big.pst', patterned(8 * MiB));
  const reader = createWindowedReader(source);
  const cases = [
    // position, length, window read expected (null: served from a window)
    [100, 10, [0, 64 * KiB]],
    [200, 10, null],
    [64 * KiB + 5, 10, [0, 256 * KiB]], // following: a 256 KiB window at 0
    [300 * KiB, 10, [0, MiB]], // following again: a 1 MiB window at 0
    [6 * MiB, 10, [6 * MiB, 6 * MiB + 64 * KiB]], // a jump falls back to 64 KiB
  ];
  for (const [position, length, window] of cases) {
    const before = source.reads.length;
    const bytes = await reader.read(position, length);
    assert.deepEqual([...bytes], [...patterned(position + length).subarray(position)], `bytes at ${position}`);
    assert.deepEqual(source.reads.slice(before), window ? [window] : [], `window for ${position}`);
  }
  // A read across a window's end is joined from two windows.
  const across = await reader.read(6 * MiB + 64 * KiB - 4, 8);
  assert.deepEqual([...across], [...patterned(6 * MiB + 64 * KiB + 4).subarray(6 * MiB + 64 * KiB - 4)]);
  // Long reads bypass the windows; reads past the end are cut.
  const before = source.reads.length;
  assert.equal((await reader.read(2 * MiB, MiB)).length, MiB);
  assert.deepEqual(source.reads.slice(before), [[2 * MiB, 3 * MiB]]);
  assert.equal((await reader.read(8 * MiB - 3, 10)).length, 3);
});

test('no more than eight windows are kept, the least recently used leaves first', async () => {
  const source = memorySource('x.ost', patterned(64 * MiB));
  const reader = createWindowedReader(source);
  const far = (i) => i * 4 * MiB; // far apart: every window is 64 KiB
  for (let i = 0; i < 9; i++) await reader.read(far(i), 1);
  await reader.read(far(8), 1); // still cached
  const before = source.reads.length;
  await reader.read(far(1), 1); // still cached: the first one was dropped instead
  assert.equal(source.reads.length, before);
  await reader.read(far(0), 1);
  assert.equal(source.reads.length, before + 1);
});

test('a window that comes back short means the file changed', async () => {
  const source = { name: 'x', size: 10 * MiB, read: async (start, end) => new Uint8Array(Math.max(0, end - start - 1)) };
  const reader = createWindowedReader(source);
  await assert.rejects(reader.read(0, 10), /The file changed while it was being read/);
});

/** A page that answers read requests from files held in memory, when told to. */
function fakePage(files) {
  const sent = [];
  const broker = createReadBroker({ post: (m) => sent.push(m), gen: 3, staleMs: 50 });
  const answer = (message) => {
    const bytes = files[message.path];
    broker.answer(message.reqId, bytes.slice(message.start, message.end).buffer);
  };
  const answerAll = () => {
    for (const m of sent.splice(0)) if (m.kind === 'read') answer(m);
  };
  return { broker, sent, answer, answerAll };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test('long reads go out as 4 MiB chunks, eight at a time, and come back joined', async () => {
  const big = patterned(40 * MiB);
  const page = fakePage({ '/m/big.mbox': big });
  const file = page.broker.open({ path: '/m/big.mbox', name: 'big.mbox', size: big.length });
  const reading = file.read(MiB, MiB + 9 * READ_CHUNK + 1);
  await tick();
  assert.equal(page.sent.length, 8);
  assert.ok(page.sent.every((m) => m.gen === 3 && m.end - m.start <= READ_CHUNK && !m.whole));
  while (page.sent.length > 0) {
    page.answerAll();
    await tick();
  }
  const bytes = await reading;
  assert.equal(bytes.length, 9 * READ_CHUNK + 1);
  assert.deepEqual(bytes, big.subarray(MiB, MiB + 9 * READ_CHUNK + 1));
});

test('small files are read whole once; a file of exactly 1 MiB is not', async () => {
  const small = patterned(1000);
  const exact = patterned(MiB);
  const page = fakePage({ '/s.eml': small, '/e.mbox': exact });
  const smallFile = page.broker.open({ path: '/s.eml', name: 's.eml', size: small.length });
  const reads = [smallFile.read(0, 10), smallFile.read(500, 2000)];
  await tick();
  assert.deepEqual(
    page.sent.map((m) => [m.start, m.end, m.whole]),
    [[0, 1000, true]],
  );
  page.answerAll();
  const [head, tail] = await Promise.all(reads);
  assert.deepEqual([...head], [...small.subarray(0, 10)]);
  assert.equal(tail.length, 500);
  await smallFile.read(3, 4);
  assert.equal(page.sent.length, 0);

  const exactFile = page.broker.open({ path: '/e.mbox', name: 'e.mbox', size: exact.length });
  const part = exactFile.read(0, 100);
  await tick();
  assert.deepEqual(
    page.sent.map((m) => [m.start, m.end, m.whole]),
    [[0, 100, undefined]],
  );
  page.answerAll();
  assert.equal((await part).length, 100);
});

test('the last close of a path releases it and fails its pending reads as closed', async () => {
  const bytes = patterned(5 * MiB);
  const page = fakePage({ '/a.mbox': bytes });
  const first = page.broker.open({ path: '/a.mbox', name: 'a.mbox', size: bytes.length });
  const second = page.broker.open({ path: '/a.mbox', name: 'a.mbox', size: bytes.length });
  first.close();
  assert.ok(!page.sent.some((m) => m.kind === 'release'));
  const pending = second.read(0, 10);
  await tick();
  second.close();
  await assert.rejects(pending, (e) => e.name === 'ReadClosedError');
  assert.deepEqual(
    page.sent.filter((m) => m.kind === 'release'),
    [{ kind: 'release', gen: 3, path: '/a.mbox' }],
  );
  await assert.rejects(second.read(0, 1), (e) => e.name === 'ReadClosedError');
});

test('slots held by cancelled reads are freed after the stale time when others wait', async () => {
  const bytes = patterned(50 * MiB);
  const page = fakePage({ '/a': bytes, '/b': bytes });
  const a = page.broker.open({ path: '/a', name: 'a', size: bytes.length });
  const b = page.broker.open({ path: '/b', name: 'b', size: bytes.length });
  const lost = a.read(0, 8 * READ_CHUNK);
  lost.catch(() => {});
  await tick();
  assert.equal(page.sent.length, 8);
  a.close();
  const wanted = b.read(0, 10);
  await tick();
  assert.equal(page.sent.filter((m) => m.path === '/b').length, 0, 'waits while the slots are young');
  await new Promise((resolve) => setTimeout(resolve, 80));
  const request = page.sent.find((m) => m.path === '/b');
  assert.ok(request, 'sent once the cancelled slots went stale');
  page.answer(request);
  assert.equal((await wanted).length, 10);
});

test('read errors and answers of a reset generation reach no one but fail as errors or closed', async () => {
  const bytes = patterned(3 * MiB);
  const page = fakePage({ '/a': bytes });
  const file = page.broker.open({ path: '/a', name: 'a', size: bytes.length });
  const failing = file.read(0, 10);
  await tick();
  page.broker.fail(page.sent[0].reqId, 'READ_FAILED');
  await assert.rejects(failing, /READ_FAILED/);
  const cut = file.read(0, 10);
  await tick();
  page.broker.reset(4);
  await assert.rejects(cut, (e) => e.name === 'ReadClosedError');
  assert.equal(page.broker.gen, 4);
  assert.deepEqual(page.broker.stats(), { inFlight: 0, waiting: 0, cachedBytes: 0, cachedFiles: 0 });
});

test('the whole-file cache keeps at most 32 MiB, least recently used out, never the file just added', async () => {
  const size = MiB - 1;
  const files = {};
  for (let i = 0; i < 40; i++) files[`/f${i}`] = patterned(size);
  const page = fakePage(files);
  const opened = [];
  for (let i = 0; i < 40; i++) {
    const file = page.broker.open({ path: `/f${i}`, name: `f${i}`, size });
    opened.push(file);
    const reading = file.read(0, 1);
    await tick();
    page.answerAll();
    await reading;
    if (i === 20) await opened[0].read(0, 1); // f0 used again before it would go: it stays
  }
  const { cachedBytes, cachedFiles } = page.broker.stats();
  assert.ok(cachedBytes <= 32 * MiB, `${cachedBytes}`);
  assert.equal(cachedFiles, Math.floor((32 * MiB) / size));
  const before = page.sent.length;
  await opened[39].read(5, 6);
  await opened[0].read(5, 6);
  assert.equal(page.sent.length, before, 'the newest and a recently used file come from memory');
  const evicted = opened[1].read(5, 6);
  await tick();
  assert.equal(page.sent.length, before + 1, 'an old one is fetched again');
  page.answerAll();
  await evicted;
});
