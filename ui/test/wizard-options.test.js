import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dateProblems, isValidDate, kilobytesToMegabytes, limitOf, megabytesToKilobytes } from '../src/shared/wizard/filters.js';
import {
  folderRows,
  initialSelection,
  initiallyCollapsed,
  isSkippable,
  selectableNames,
  selectionSummary,
  selectedInOrder,
  visibleRows,
} from '../src/shared/wizard/folder-tree.js';

test('dates: real days from 1970 to 2100, and "after" not later than "before"', () => {
  const cases = [
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-02-30', false],
    ['1969-12-31', false],
    ['1970-01-01', true],
    ['2100-12-31', true],
    ['2101-01-01', false],
    ['2024-13-01', false],
    ['2024-1-01', false],
    ['', false],
  ];
  for (const [text, valid] of cases) assert.equal(isValidDate(text), valid, text);
  assert.deepEqual(dateProblems('2024-05-01', '2024-04-01'), { after: false, before: false, order: true });
  assert.deepEqual(dateProblems('2024-05-01', null), { after: false, before: false, order: false });
  assert.deepEqual(dateProblems('2024-02-30', '2024-01-01'), { after: true, before: false, order: false });
});

test('sizes typed in MB are stored in KB and shown back without ".0"', () => {
  const cases = [
    ['1.5', 1536, '1.5'],
    ['2', 2048, '2'],
    ['0', null, ''],
    ['', null, ''],
    ['0,5', 512, '0.5'],
    ['abc', null, ''],
  ];
  for (const [typed, kb, shown] of cases) {
    assert.equal(megabytesToKilobytes(typed), kb, typed);
    assert.equal(kilobytesToMegabytes(kb), shown, typed);
  }
  assert.deepEqual(['', '12', '1.5', '-3'].map(limitOf), [null, 12, null, null]);
});

const folder = (name, more = {}) => ({ name, displayName: name, messages: 10, sizeEstimate: 1000, sizeExact: true, ...more });

test('the tree: parents by delimiter, groups inbox / sent-drafts / others / skippable, children after parents', () => {
  const folders = [
    folder('Work/Projects'),
    folder('Trash', { specialUse: 'trash' }),
    folder('Work'),
    folder('Old/Mail'),
    folder('Sent'),
    folder('Archive'),
    folder('INBOX'),
    folder('Spam'),
    folder('Drafts'),
    folder('Work/Alpha'),
  ];
  const rows = folderRows(folders);
  assert.deepEqual(
    rows.map((r) => `${'-'.repeat(r.depth)}${r.label}`),
    ['INBOX', 'Drafts', 'Sent', 'Archive', 'Old/Mail', 'Work', '-Alpha', '-Projects', 'Spam', 'Trash'],
  );
  const dotted = folderRows([folder('INBOX'), folder('INBOX.Sub'), folder('Lists.x')]);
  assert.deepEqual(
    dotted.map((r) => `${r.depth}${r.label}`),
    ['0INBOX', '1Sub', '0Lists.x'],
  );
});

test('skippable folders by special use or last name part', () => {
  const cases = [
    [folder('Junk E-Mail'), false],
    [folder('Papierkorb'), true],
    [folder('INBOX/Gelöschte Elemente'), true],
    [folder('Anything', { specialUse: 'all' }), true],
    [folder('Sent', { specialUse: 'sent' }), false],
    [folder('[Gmail]/Spam'), true],
    [folder('Deleted Messages'), true],
  ];
  for (const [f, skippable] of cases) assert.equal(isSkippable(f), skippable, f.name);
});

test('selection: the job’s folders when any still exist, else all but skippable; collapse where nothing is chosen', () => {
  const folders = [folder('INBOX'), folder('Work'), folder('Work/Old'), folder('Trash'), folder('All', { specialUse: 'all' })];
  assert.deepEqual([...initialSelection(folders, ['Gone'])], ['INBOX', 'Work', 'Work/Old']);
  assert.deepEqual([...initialSelection(folders, ['Gone', 'Trash'])], ['Trash']);
  const rows = folderRows(folders);
  const selected = new Set(['INBOX']);
  const collapsed = initiallyCollapsed(rows, selected);
  assert.deepEqual([...collapsed], ['Work']);
  assert.deepEqual(
    visibleRows(rows, collapsed).map((r) => r.name),
    ['INBOX', 'Work', 'All', 'Trash'],
  );
  assert.deepEqual(selectableNames(folders), ['INBOX', 'Work', 'Work/Old', 'Trash']);
  assert.deepEqual(selectedInOrder(rows, new Set(['Trash', 'Work/Old', 'INBOX'])), ['INBOX', 'Work/Old', 'Trash']);
});

test('summary: preview counts scale the size; new messages only when a folder knows its existing ones', () => {
  const folders = [folder('A', { existingMessages: 4 }), folder('B', { existingMessages: null }), folder('C', { existingMessages: 20 })];
  const all = new Set(['A', 'B', 'C']);
  assert.deepEqual(selectionSummary(folders, all, null), { folders: 3, messages: 30, bytes: 3000, newMessages: 16, allMessages: 30 });
  assert.deepEqual(selectionSummary(folders, new Set(['A', 'B']), new Map([['A', 5]])), {
    folders: 2,
    messages: 15,
    bytes: 1500,
    newMessages: 16,
    allMessages: 20,
  });
  assert.equal(selectionSummary([folder('B')], new Set(['B']), null).newMessages, null);
});
