import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTermIndex } from '../src/explorer/engine/term-index.js';
import { createStore } from '../src/explorer/engine/store.js';
import { createStringTable } from '../src/explorer/engine/string-table.js';

const ids = (hits, range) => range.filter((id) => hits.has(id));

test('the term index finds documents having a word starting with every prefix, within one part', () => {
  const index = createTermIndex();
  index.add('a', 0, ['invoice', 'march', '2024', 'invoice']);
  index.add('a', 1, ['invitation', '2023']);
  index.add('a', 2, ['budget', 'march']);
  index.add('b', 10, ['invoice', '2024']);
  const all = [0, 1, 2, 10];
  const cases = [
    [['inv'], [0, 1, 10]],
    [
      ['inv', '2024'],
      [0, 10],
    ],
    [
      ['invoice', 'inv'],
      [0, 10],
    ],
    [['march', 'budget'], [2]],
    [['2024', 'budget'], []],
    [['nothing'], []],
    [
      ['invoice', 'invoice'],
      [0, 10],
    ],
  ];
  for (const [prefixes, expected] of cases) assert.deepEqual(ids(index.search(prefixes), all), expected, prefixes.join(' '));
  index.drop('a');
  assert.deepEqual(ids(index.search(['inv']), all), [10]);
  index.clear();
  assert.deepEqual(ids(index.search(['inv']), all), []);
});

test('the term index keeps its postings apart across many documents and blocks of postings', () => {
  const index = createTermIndex();
  // More postings than one block holds, and words shared by many documents.
  for (let id = 0; id < 40_000; id++) index.add('p', id, [`w${id % 7}`, `d${id}`, 'all']);
  const hits = index.search(['w3', 'd39']);
  const found = [];
  for (let id = 0; id < 40_000; id++) if (hits.has(id)) found.push(id);
  // d39 is a prefix of d39, d390..d399, d3900..d3999 and d39000..d39999.
  const expected = [];
  for (let id = 0; id < 40_000; id++) if (id % 7 === 3 && String(id).startsWith('39')) expected.push(id);
  assert.deepEqual(found, expected);
  assert.equal(ids(index.search(['all']), [0, 39_999, 40_000]).length, 2);
});

test('texts are interned: equal texts get one number, and the kept text equals the given one', () => {
  const table = createStringTable();
  const head = 'Subject: Quarterly report for the board meeting\nFrom: x';
  const subject = head.slice(9, head.indexOf('\n'));
  const a = table.intern(subject);
  assert.equal(table.intern('Quarterly report for the board meeting'), a);
  assert.equal(table.text(a), 'Quarterly report for the board meeting');
  assert.equal(table.intern(''), 0);
  assert.notEqual(table.intern('other'), a);
});

/** A file entry as the worker makes them. */
const entry = (home, size = 100) => ({ format: 'mbox', size, home, closed: false, reader: null, close() {} });

test('records keep every header field, large sizes and offsets, and their references, until their folder goes', () => {
  const store = createStore();
  const box = store.addFolder({ name: 'big.mbox', format: 'mbox' });
  const other = store.addFolder({ name: 'x.pst', format: 'pst', fileId: 'self' });
  const sub = store.addFolder({ name: 'Inbox', format: 'pst', fileId: other.id, depth: 0 });
  const file = entry(box.id, 6e9);
  const pst = entry(other.id);
  store.entries.add(file);
  store.entries.add(pst);
  const fields = (n) => ({
    from: `Sender ${n % 3}`,
    fromAddress: `s${n % 3}@example.org`,
    to: 'list@example.org +2',
    subject: `Topic ${n}`,
    date: Date.UTC(2024, 0, 1) + n * 1000,
    size: 5e9 + n,
    maybeAttachments: n % 2 === 0,
  });
  // Enough rows to fill more than one block of the columns.
  const made = [];
  for (let n = 0; n < 5000; n++) made.push(store.addRecord(fields(n), file, 4_300_000_000 + n, [box]));
  const outlook = store.addRecord(fields(7), pst, { node: 0x200024 }, [sub, other]);
  assert.deepEqual(store.header(made[4321]), { id: made[4321], folderId: box.id, ...fields(4321) });
  assert.deepEqual(store.record(made[17]).ref, 4_300_000_017);
  assert.equal(store.record(made[17]).entry, file);
  assert.deepEqual(store.record(outlook).ref, { node: 0x200024 });
  assert.equal(store.header(outlook).folderId, sub.id);
  assert.deepEqual(other.ids, [outlook]);
  const removed = store.removeFolders(new Set([box.id]));
  assert.equal(removed.length, 5000);
  assert.equal(file.closed, true);
  assert.equal(store.record(made[0]), undefined);
  assert.equal(store.record(made[4999]), undefined);
  assert.deepEqual(store.header(outlook), { id: outlook, folderId: sub.id, ...fields(7) });
  // Ids are not used again after a clear.
  store.clear();
  assert.equal(store.record(outlook), undefined);
  const again = store.addFolder({ name: 'a.mbox', format: 'mbox' });
  const next = entry(again.id);
  store.entries.add(next);
  assert.equal(store.addRecord(fields(1), next, 0, [again]), outlook + 1);
});

test('list orders kept up to date while a folder grows equal the orders sorted afresh', () => {
  const sorts = ['date-desc', 'date-asc', 'size-desc', 'size-asc', 'from-asc', 'subject-asc'];
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const senders = ['Émile', 'emile', 'Zoë', '', 'anna', 'Bob', 'bob'];
  const subjects = ['Re: Budget', 'AW: budget', 'Budget', '', 'Item 10', 'Item 9', 'Zebra'];
  const growing = createStore();
  const fresh = createStore();
  const folderA = growing.addFolder({ name: 'a', format: 'mbox' });
  const fileA = entry(folderA.id);
  growing.entries.add(fileA);
  const folderB = fresh.addFolder({ name: 'b', format: 'mbox' });
  const fileB = entry(folderB.id);
  fresh.entries.add(fileB);
  for (let round = 0; round < 6; round++) {
    for (let n = 0; n < 1500; n++) {
      const fields = {
        from: senders[random(senders.length)],
        fromAddress: `x${random(5)}@example.org`,
        to: '',
        subject: subjects[random(subjects.length)],
        // Few distinct dates and sizes, so the ties must be broken the same way.
        date: random(4) * 86_400_000,
        size: random(3) * 1000,
        maybeAttachments: false,
      };
      growing.addRecord(fields, fileA, 0, [folderA]);
      fresh.addRecord(fields, fileB, 0, [folderB]);
    }
    for (const sort of sorts) {
      const kept = growing.orderedIds(folderA, sort, 'en');
      // A store that never saw the folder before sorts it whole.
      const whole = orderedAfresh(fresh, folderB, sort);
      assert.deepEqual(kept.slice(0, kept.length), whole, `${sort} after round ${round}`);
      for (const at of [0, 1234, whole.length - 20])
        assert.deepEqual(kept.slice(at, at + 20), whole.slice(at, at + 20), `${sort} page at ${at} after round ${round}`);
    }
    if (round === 3) growing.markReady(folderA);
  }
});

/** A folder's order sorted whole (its kept orders dropped first). */
function orderedAfresh(store, folder, sort) {
  folder.orders.clear();
  const ordered = store.orderedIds(folder, sort, 'en');
  return ordered.slice(0, ordered.length);
}
