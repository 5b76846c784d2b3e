import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MBOX_SCAN_STEP } from '../src/explorer/formats/mbox.js';
import { createMailController } from '../src/explorer/page/mail-controller.js';
import { connect, enc, mboxOf } from './explorer-support.js';

const GB = 1_000_000_000;
const FOUR_GIB = 2 ** 32;

/** Resolves once `check` holds, looking every few milliseconds. */
async function until(check, what) {
  for (let i = 0; i < 3000; i++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error(`never: ${what}`);
}

/**
 * A fake `explorer_read` over files in memory whose reads past the first
 * piece wait until `open()` is called.
 */
function gatedReads(files) {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  const invoke = async (_name, args) => {
    const file = files[args.path];
    if (args.offset > 0) await opened;
    return file.slice(args.offset, args.offset + args.len).buffer;
  };
  return { invoke, open };
}

test('a search while a file is read answers from what is read so far, says more may follow, then completes', async () => {
  const early = mboxOf([{ subject: 'alpha early', body: 'first body' }]);
  const late = mboxOf([{ subject: 'omega late', body: 'zebra in the body' }]);
  // The late message starts after the first scan step, beyond the reads held back.
  const line = `${'f'.repeat(9_999)}\n`;
  const filler = `From filler@example.org Mon Jan  1 00:00:00 2024\nSubject: filler\n\n${line.repeat(Math.ceil(MBOX_SCAN_STEP / line.length))}`;
  const file = enc.encode(early + filler + late);
  const { invoke, open } = gatedReads({ '/m/box.mbox': file });
  const { source, add, textDone } = connect({ '/m/box.mbox': file }, { invoke });
  const adding = add('/m/box.mbox');
  let folderId = '';
  await until(async () => {
    folderId = (await source.listFolders())[0]?.id ?? '';
    return folderId !== '' && (await source.listMessages({ folderId, offset: 0, limit: 0 })).total >= 1;
  }, 'the first message is listed');
  const search = (query) => source.listMessages({ folderId, query, offset: 0, limit: 10 });
  const alpha = await search('alpha');
  assert.deepEqual([alpha.total, alpha.partial, alpha.items[0].subject], [1, true, 'alpha early']);
  assert.deepEqual(await search('omega'), { total: 0, items: [], partial: true });
  assert.equal((await source.listMessages({ folderId, offset: 0, limit: 10 })).partial, undefined);
  open();
  assert.equal((await adding).ok, true);
  // Listed and in the header index at once; the body waits for the text index.
  assert.equal((await search('omega')).total, 1);
  await textDone();
  const zebra = await search('zebra');
  assert.deepEqual([zebra.total, zebra.partial], [1, undefined]);
});

test('the page is answered while a scan and the text index work, not after them', async () => {
  // Many small messages: scanning and indexing them is work of many slices.
  const messages = Array.from({ length: 20_000 }, (_, i) => ({ subject: `message ${i}`, body: `word${i % 100} text` }));
  const file = enc.encode(mboxOf(messages));
  const { source, add, workers } = connect({ '/m/many.mbox': file });
  const adding = add('/m/many.mbox');
  await until(async () => (await source.listFolders()).length === 1, 'the folder is there');
  const [folder] = await source.listFolders();
  // Answered while the scan still runs: fewer messages than the file has.
  const during = await source.listMessages({ folderId: folder.id, offset: 0, limit: 20 });
  assert.ok(during.total < messages.length, `answered after ${during.total} messages`);
  assert.equal((await adding).ok, true);
  const core = workers[0].core;
  assert.ok(core.status().textProgress < 1, 'the text index is still being built');
  const page = await source.listMessages({ folderId: folder.id, offset: 40, limit: 20 });
  assert.deepEqual([page.total, page.items.length], [messages.length, 20]);
  const loaded = await source.loadMessage(page.items[0].id);
  assert.equal(loaded.header.subject, page.items[0].subject);
  assert.ok(core.status().textProgress < 1, 'answered before the text index was done');
  assert.equal((await source.listMessages({ folderId: folder.id, query: 'word7', offset: 0, limit: 0 })).partial, true);
});

/** An MBOX of `size` bytes: messages at the start and at `lateAt`, zeros between (a sparse file). */
function sparseMbox(size, lateAt) {
  const first = enc.encode(mboxOf([{ subject: 'first of a big file' }]));
  // The line feed that ends the gap, then the message.
  const last = enc.encode(`\n${mboxOf([{ subject: 'beyond the gap' }])}`);
  return {
    size,
    read(offset, len) {
      const out = new Uint8Array(len);
      for (const [at, bytes] of [
        [0, first],
        [lateAt - 1, last],
      ]) {
        const from = Math.max(at, offset);
        const to = Math.min(at + bytes.length, offset + len);
        if (from < to) out.set(bytes.subarray(from - at, to - at), from - offset);
      }
      return out;
    },
  };
}

test('the mail view opens files over 1 GB and over 4 GB; a message past 4 GiB is found and read', async () => {
  const head = enc.encode('From: a@example.org\nSubject: a big single message\n\n');
  const files = {
    // Read no further than its head.
    '/big/a.eml': { size: GB + 1, read: (offset, len) => new Uint8Array(len).map((_, i) => head[offset + i] ?? 0x61) },
    '/big/b.mbox': sparseMbox(FOUR_GIB + 3 * MBOX_SCAN_STEP, FOUR_GIB + 1000),
  };
  const { source } = connect(files);
  const mail = createMailController({ source, locale: () => 'en' });
  const entries = Object.entries(files).map(([path, file]) => ({ path, name: path.split('/').pop(), size: file.size }));
  await mail.openMail(entries);
  assert.deepEqual(mail.store.get().cards, []);
  const folders = await source.listFolders();
  assert.deepEqual(
    folders.map((f) => [f.name, f.count, f.ready]),
    [
      ['Single messages', 1, true],
      ['b.mbox', 2, true],
    ],
  );
  assert.equal((await source.listMessages({ folderId: folders[0].id, offset: 0, limit: 1 })).items[0].size, GB + 1);
  const { items } = await source.listMessages({ folderId: folders[1].id, sort: 'date-asc', offset: 0, limit: 2 });
  assert.deepEqual(
    items.map((h) => h.subject),
    ['first of a big file', 'beyond the gap'],
  );
  assert.equal(items[1].size, files['/big/b.mbox'].size - (FOUR_GIB + 1000));
  const raw = await source.loadRaw(items[1].id, 100);
  assert.match(new TextDecoder().decode(raw.bytes), /^From: sender0@example\.com\nSubject: beyond the gap/);
});

test('a file still being read is shown as soon as its first messages are listed', async () => {
  const file = enc.encode(
    `${mboxOf([{ subject: 'early' }, { subject: 'also early' }])}${'x'.repeat(MBOX_SCAN_STEP)}\n${mboxOf([{ subject: 'late' }])}`,
  );
  const { invoke, open } = gatedReads({ '/m/slow.mbox': file });
  const { source } = connect({ '/m/slow.mbox': file }, { invoke });
  const mail = createMailController({ source, locale: () => 'en' });
  let done = false;
  const opening = mail.openMail([{ path: '/m/slow.mbox', name: 'slow.mbox', size: file.length }]).then(() => (done = true));
  await until(() => mail.store.get().selectFolder !== null, 'a folder shown');
  const [folder] = await source.listFolders();
  assert.deepEqual([mail.store.get().selectFolder, folder.ready, done], [folder.id, false, false]);
  open();
  await opening;
  assert.equal(mail.store.get().selectFolder, folder.id);
  assert.equal((await source.listFolders())[0].count, 3);
});
