// The list's stored settings and pager, the cards for refused files, and
// the contacts view's warnings and export names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FOLDER_NAME_CHARS, folderNameEnd, pagerButtons, readViewSettings, openedNames } from '../src/explorer/page/view-settings.js';
import { refusalCard } from '../src/explorer/page/mail-controller.js';
import { buildExport, contactShownName, warningLines } from '../src/explorer/page/extract-format.js';
import { text } from '../src/shared/i18n/lookup.js';

/** A storage over a plain object. */
const storage = (values) => ({ getItem: (k) => (k in values ? values[k] : null) });

test('stored view settings are taken only within their ranges', () => {
  assert.deepEqual(readViewSettings(storage({})), { sort: 'date-desc', pageSize: 20, listWidth: null, heightVh: null });
  assert.deepEqual(
    readViewSettings(storage({ 'mv.sort': 'subject-asc', 'mv.pageSize': 'all', 'mv.listWidth': '420.4', 'mv.heightVh': '82.34' })),
    { sort: 'subject-asc', pageSize: 'all', listWidth: 420, heightVh: 82.3 },
  );
  assert.deepEqual(readViewSettings(storage({ 'mv.sort': 'random', 'mv.pageSize': '30', 'mv.listWidth': '100', 'mv.heightVh': '99' })), {
    sort: 'date-desc',
    pageSize: 20,
    listWidth: null,
    heightVh: null,
  });
});

test('the folder selector keeps the end of a long folder name', () => {
  const long = `Archive/2023/Customers/${'Ä'.repeat(20)}/Projects/Inbox 😀`;
  const shown = folderNameEnd(long);
  assert.equal([...shown].length, FOLDER_NAME_CHARS);
  assert.ok(shown.startsWith('…') && long.endsWith(shown.slice(1)), shown);
  const fits = 'x'.repeat(FOLDER_NAME_CHARS);
  assert.equal(folderNameEnd(fits), fits);
});

test('the pager shows first, last, the current page with neighbours and gaps', () => {
  assert.deepEqual(pagerButtons(1, 2, 9), [1, 2], '25 messages at 20 a page');
  assert.deepEqual(pagerButtons(10, 20, 9), [1, null, 8, 9, 10, 11, 12, null, 20]);
  assert.deepEqual(pagerButtons(1, 20, 2), pagerButtons(1, 20, 5), 'at least five buttons');
  assert.equal(pagerButtons(1, 20, 5).length, 5);
  assert.equal(openedNames(['a', 'b', 'c', 'd']), 'a, b, c … (4)');
});

test('refused files get the card their reason and name call for', () => {
  const entry = (name) => ({ path: `/x/${name}`, name, size: 5 });
  const cases = [
    ['too-large', 'big.mbox', 'viewer.noticeTooLargeTitle'],
    ['outlook-ansi', 'old.pst', 'viewer.outlookAnsiTitle'],
    ['outlook-encrypted', 'x.ost', 'viewer.outlookEncryptedTitle'],
    ['unsupported', 'people.VCF', 'viewer.contactsFileTitle'],
    ['unsupported', 'cal.ifb', 'viewer.calendarFileTitle'],
    ['unsupported', 'notes.txt', 'viewer.noticeUnsupportedTitle'],
    ['read', 'bad.eml', 'viewer.noticeReadErrorTitle'],
  ];
  for (const [reason, name, title] of cases)
    assert.equal(refusalCard(reason, entry(name), 'en')?.title, text(title, 'en'), `${reason} ${name}`);
  assert.match(refusalCard('unsupported', entry('people.csv'), 'en').text, /CSV/);
  assert.equal(refusalCard('closed', entry('a.eml'), 'en'), null);
});

test('warnings add up per code and follow the language’s plural rules', () => {
  assert.deepEqual(warningLines(['events-without-time:1'], 'en'), [text('extractor.warnings.events-without-time.one', 'en', { count: 1 })]);
  assert.deepEqual(warningLines(['events-without-time:1', 'events-without-time:1'], 'en'), [
    text('extractor.warnings.events-without-time.other', 'en', { count: 2 }),
  ]);
  assert.deepEqual(warningLines(['events-without-time:1'], 'zh'), [
    text('extractor.warnings.events-without-time.other', 'zh', { count: 1 }),
  ]);
  assert.deepEqual(warningLines(['something-new:3'], 'de'), [text('extractor.warningGeneric', 'de')]);
});

test('export files are named from the Outlook file and the language’s words', () => {
  const result = {
    file: { name: 'My Mailbox 2023.pst', size: 1, format: 'pst' },
    counts: {},
    warnings: [],
    contacts: [{ id: 'c', displayName: '', company: 'Acme', emails: [], phones: [], addresses: [], urls: [], categories: [], folder: '' }],
    events: [],
    tasks: [{ id: 't', title: 'T', completed: false, categories: [], folder: '' }],
    notes: [],
  };
  const names = ['vcf', 'csv-google', 'csv-outlook', 'tasks', 'notes'].map(
    (kind) => buildExport(result, kind, { locale: 'en', exportTime: 0 }).name,
  );
  assert.deepEqual(names, [
    'my-mailbox-2023-contacts.vcf',
    'my-mailbox-2023-contacts-google.csv',
    'my-mailbox-2023-contacts-outlook.csv',
    'my-mailbox-2023-tasks.ics',
    'my-mailbox-2023-notes.zip',
  ]);
  const both = buildExport(result, 'events', { locale: 'en', exportTime: 0, tasksWithEvents: true });
  assert.equal(both.name, 'my-mailbox-2023-calendar-tasks.ics');
  assert.match(new TextDecoder().decode(both.bytes), /BEGIN:VTODO/);
  assert.equal(buildExport(result, 'events', { locale: 'de', exportTime: 0 }).type, 'text/calendar;charset=utf-8');
  assert.equal(contactShownName(result.contacts[0], '(no name)'), 'Acme');
});

test('the pager fills its slots at both ends', () => {
  assert.deepEqual(pagerButtons(1, 20, 5), [1, 2, 3, null, 20]);
  assert.deepEqual(pagerButtons(20, 20, 5), [1, null, 18, 19, 20]);
  assert.deepEqual(pagerButtons(3, 20, 5), [1, null, 3, null, 20]);
});
