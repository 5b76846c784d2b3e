import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildFindings } from '../src/shared/wizard/findings.js';
import { runBytesOf, spaceNeed } from '../src/shared/wizard/space.js';
import { resumeText } from '../src/shared/wizard/resume.js';

const reachable = {
  sourceReachable: true,
  destinationReachable: true,
  totalMessages: 10,
  folderCount: 2,
  sourceMailboxEstimatedBytes: 1000,
};
const folders = (...names) => ({ folderDetails: names.map((name) => ({ name, messages: 1, sizeEstimate: 1 })), folderCount: names.length });

test('findings of a check result, sorted error → warning → info', () => {
  const ids = (result, jobType = 'backup') => buildFindings({ ...reachable, ...result }, jobType, 'en').map((f) => f.id);
  const cases = [
    ['clean', {}, 'backup', []],
    ['source down', { sourceReachable: false, totalMessages: 0, folderCount: 0 }, 'backup', ['source-unreachable']],
    ['destination down in a move', { destinationReachable: false }, 'migration', ['dest-unreachable']],
    ['local folder is not a destination mailbox', { destinationReachable: false }, 'backup', []],
    ['empty', { totalMessages: 0, folderCount: 0 }, 'backup', ['empty-mailbox']],
    ['30 GB', { sourceMailboxEstimatedBytes: 30e9 }, 'backup', ['size-very-large']],
    ['6 GB', { sourceMailboxEstimatedBytes: 6e9 }, 'backup', ['size-large']],
    ['exactly 5 GB', { sourceMailboxEstimatedBytes: 5e9 }, 'backup', []],
    [
      'info after warning',
      { sourceMailboxEstimatedBytes: 6e9, ...folders('a*b', 'Inbox') },
      'backup',
      ['folder-control-chars', 'size-large'],
    ],
    ['hidden', folders('Ne\u200bws'), 'backup', ['folder-hidden-chars']],
    ['many', folders(...Array.from({ length: 201 }, (_, i) => `F${i}`)), 'backup', ['many-folders']],
  ];
  for (const [name, result, jobType, expected] of cases) assert.deepEqual(ids(result, jobType), expected, name);
});

test('finding texts: sizes in GB, affected names, duplicates once in lower case, German where asked', () => {
  const [large] = buildFindings({ ...reachable, sourceMailboxEstimatedBytes: 30e9 }, 'backup', 'fr');
  assert.equal(large.title, 'Very large mailbox (over 25 GB)');
  assert.match(large.description, /30\.0 GB/);
  const [dupes] = buildFindings({ ...reachable, ...folders('Archive', 'archive', 'Inbox') }, 'backup', 'en');
  assert.equal(dupes.id, 'folder-duplicates');
  assert.equal(dupes.description.match(/archive/g).length, 1);
  const [odd] = buildFindings({ ...reachable, ...folders('a%', 'b*', 'c\\', 'd\u0001') }, 'backup', 'de');
  assert.match(odd.description, /: 4 \(a%, b\*, c\\\)/);
  assert.equal(buildFindings({ ...reachable, sourceReachable: false }, 'backup', 'de')[0].title, 'Ihr Postfach ist nicht erreichbar');
});

test('space: this run, room for the archive, 5 % and 50 MiB; unknown free space never stops', () => {
  const GB = 1e9;
  const zip = spaceNeed(10 * GB, 'zip', 15 * GB, 10 * GB);
  assert.deepEqual(zip, { needBytes: Math.ceil(1.05 * 20 * GB) + 52428800, reason: 'zip', fits: false });
  assert.deepEqual(spaceNeed(10 * GB, 'none', 15 * GB, 10 * GB).fits, true);
  assert.equal(spaceNeed(10 * GB, 'encrypted', undefined, 10 * GB).fits, null);
  const run = runBytesOf(10 * GB, { incremental: true, newMessages: 1000, totalMessages: 10000 });
  assert.equal(run, 1 * GB);
  assert.equal(spaceNeed(run, 'encrypted', null, 10 * GB).needBytes, Math.ceil(1.05 * 11 * GB) + 52428800);
  assert.equal(runBytesOf(7, { incremental: true, newMessages: 5, totalMessages: 0 }), 7);
  assert.equal(runBytesOf(10, { incremental: true, newMessages: 50, totalMessages: 3 }), 10);
});

test('the resume sentence with and without a date and count', () => {
  assert.equal(
    resumeText({ existingMessages: 1200, existingCreated: '2024-03-05T10:00:00Z' }, '/b/backup-a@x.org-eml/', 'en'),
    '“backup-a@x.org-eml” already holds a backup from March 5, 2024 with 1,200 e-mails. Only new e-mails are added.',
  );
  assert.match(resumeText({ existingMessages: 1, existingCreated: null }, '/b', 'en'), /with 1 e-mail\./);
  assert.equal(resumeText({ existingMessages: 0 }, '/b', 'en'), 'This folder already holds an earlier backup. Only new e-mails are added.');
});

test('the check asks for both mailboxes of a move, and for the source and folder of a local job', async () => {
  const { preflightArguments, canChooseFolders, mailboxSpace } = await import('../src/shared/wizard/check-run.js');
  const state = {
    jobType: 'backup',
    sourceAccount: { email: 's' },
    destinationAccount: { email: 'd' },
    localDestination: { folderPath: '/b', format: 'mbox', packaging: 'zip', freshFolder: false },
  };
  assert.deepEqual(preflightArguments(state), {
    source: { email: 's' },
    destination: null,
    localDestination: { folderPath: '/b', format: 'mbox', freshFolder: false },
    jobType: 'backup',
  });
  assert.equal(preflightArguments(state, { freshFolder: true }).localDestination.freshFolder, true);
  assert.deepEqual(preflightArguments({ ...state, jobType: 'migration' }).destination, { email: 'd' });
  assert.equal(preflightArguments({ ...state, jobType: 'migration' }).localDestination, null);
  const ok = { sourceReachable: true, destinationReachable: true, blockers: [] };
  assert.deepEqual([ok, { ...ok, blockers: ['x'] }, { ...ok, destinationReachable: false }, null].map(canChooseFolders), [
    true,
    false,
    false,
    false,
  ]);
  assert.equal(mailboxSpace({ sourceMailboxEstimatedBytes: 10 }, 'none', false), null);
  const incremental = {
    sourceMailboxEstimatedBytes: 10e9,
    destinationFreeBytes: 20e9,
    isIncremental: true,
    newMessages: 1000,
    totalMessages: 10000,
  };
  assert.equal(mailboxSpace(incremental, 'none', false).needBytes, Math.ceil(1.05 * 1e9) + 52428800);
  assert.equal(mailboxSpace(incremental, 'none', true).needBytes, Math.ceil(1.05 * 10e9) + 52428800);
});

test('the check’s folder total leaves out virtual folders, which show mail other folders hold', async () => {
  const { countedTotals, isVirtual } = await import('../src/shared/wizard/folder-tree.js');
  const folders = [
    { name: 'INBOX', messages: 300, sizeEstimate: 16_000_000, sizeExact: true },
    { name: '[Gmail]/Sent Mail', messages: 200, sizeEstimate: 10_800_000, sizeExact: true, specialUse: 'sent' },
    { name: '[Gmail]/All Mail', messages: 434, sizeEstimate: 22_200_000, sizeExact: false, specialUse: 'all' },
    { name: '[Gmail]/Starred', messages: 12, sizeEstimate: 500_000, specialUse: 'flagged' },
    { name: '[Gmail]/Important', messages: 40, sizeEstimate: 900_000, specialUse: 'important' },
  ];
  assert.deepEqual(folders.map(isVirtual), [false, false, true, true, true]);
  assert.deepEqual(countedTotals(folders), { messages: 500, bytes: 26_800_000, approximate: false });
  assert.deepEqual(countedTotals([{ name: 'INBOX', messages: 2, sizeEstimate: 10, sizeExact: false }]), {
    messages: 2,
    bytes: 10,
    approximate: true,
  });
  assert.deepEqual(countedTotals([]), { messages: 0, bytes: 0, approximate: false });
});
