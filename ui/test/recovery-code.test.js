import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  displayCode,
  findCode,
  isCompleteCode,
  normaliseCode,
  recoveryErrorKey,
  recoveryFileName,
  recoveryFileText,
} from '../src/shared/recovery/recovery-code.js';
import { text } from '../src/shared/i18n/lookup.js';
import {
  decryptPercent,
  decryptProgressOf,
  isWrongPasswordOrDamaged,
  skippedOf,
  skippedText,
} from '../src/shared/recovery/decrypt-result.js';
import { lastOpenedPath } from '../src/main/opened-files.js';

const CODE = 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789';

test('recovery codes are normalised to their display form; only 32 characters are complete', () => {
  const cases = [
    // typed, display form, complete
    ['abcd efgh jklm npqr stuv wxyz 2345 6789', CODE, true],
    [CODE, CODE, true],
    ['ＡＢＣＤ－efgh_jklm/npqr.stuv wxyz:2345—6789', CODE, true],
    ['abcdefghjklmnpqrstuvwxyz23456789', CODE, true],
    ['abcdefghjklmnpqrstuvwxyz2345678', 'ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-678', false],
    ['ab', 'AB', false],
    ['abcde', 'ABCD-E', false],
    ['', '', false],
    [`${CODE}-EXTRA`, CODE, false],
  ];
  for (const [typed, shown, complete] of cases) {
    assert.equal(displayCode(typed), shown, typed);
    assert.equal(isCompleteCode(typed), complete, typed);
  }
  assert.equal(normaliseCode('ab-c d'), 'ABCD');
});

test('a complete code is found inside pasted text', () => {
  const cases = [
    [CODE, CODE],
    ['ABCD EFGH JKLM NPQR STUV WXYZ 2345 6789', CODE],
    ['my code: abcd-efgh-jklm-npqr-stuv-wxyz-2345-6789 (keep it)', CODE],
    ['ABCD - EFGH - JKLM - NPQR - STUV - WXYZ - 2345 - 6789', CODE],
    // four separators between two groups are too many
    ['ABCD -- EFGH JKLM NPQR STUV WXYZ 2345 6789', null],
    // the first group must not follow a letter or digit
    ['XABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789', null],
    // I, O, 0 and 1 are not in the alphabet
    ['ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6781', null],
    ['an ordinary password', null],
    ['ABCD-EFGH-JKLM', null],
  ];
  for (const [pasted, found] of cases) assert.equal(findCode(pasted), found, pasted);
});

test('the recovery file and the look-up’s own failures', () => {
  assert.equal(recoveryFileName('/home/a/backup-eml.qbvault'), 'backup-eml.qbvault.recovery');
  const cases = [
    ['RECOVERY_WRONG', 'decrypt.recoveryWrong'],
    ['Error: RECOVERY_MISSING', 'decrypt.recoveryMissing'],
    ['RECOVERY_DAMAGED', 'decrypt.recoveryDamaged'],
    ['RECOVERY_STALE', 'decrypt.recoveryStale'],
    ['Not a valid .qbvault file', null],
  ];
  for (const [failure, key] of cases) assert.equal(recoveryErrorKey(failure), key, failure);
});

test('decrypt progress payloads: other payloads are ignored, bad numbers count as 0', () => {
  const cases = [
    [{ bytesDone: 50, bytesTotal: 200, files: 3 }, { bytesDone: 50, bytesTotal: 200, files: 3 }, 25],
    [{ bytesDone: -5, bytesTotal: '9', files: null }, { bytesDone: 0, bytesTotal: 0, files: 0 }, null],
    [{ bytesDone: 199, bytesTotal: 200 }, { bytesDone: 199, bytesTotal: 200, files: 0 }, 99],
    [{ bytesDone: 300, bytesTotal: 200, files: 1 }, { bytesDone: 300, bytesTotal: 200, files: 1 }, 100],
    [{ bytesDone: Number.NaN, bytesTotal: Infinity }, { bytesDone: 0, bytesTotal: 0, files: 0 }, null],
  ];
  for (const [payload, progress, percent] of cases) {
    assert.deepEqual(decryptProgressOf(payload), progress);
    assert.equal(decryptPercent(progress), percent);
  }
  for (const other of [null, 'text', 3, [1, 2]]) assert.equal(decryptProgressOf(other), null);
});

test('skipped files come as a list or as {count, names}, as an object or as JSON text', () => {
  const names = Array.from({ length: 12 }, (_, i) => `f${i + 1}.eml`);
  const cases = [
    [{ outputDir: '/x' }, { count: 0, names: [] }],
    [{ skipped: ['a', 'b'] }, { count: 2, names: ['a', 'b'] }],
    [JSON.stringify({ skipped: { count: 5, names: ['a'] } }), { count: 5, names: ['a'] }],
    [{ skipped: { count: -1, names: ['a', 'b'] } }, { count: 2, names: ['a', 'b'] }],
    [{ skipped: { count: 2.5, names: [] } }, { count: 0, names: [] }],
    [{ skipped: { count: 3 } }, { count: 3, names: [] }],
    ['not json', { count: 0, names: [] }],
  ];
  for (const [answer, skipped] of cases) assert.deepEqual(skippedOf(answer), skipped, JSON.stringify(answer));
  assert.equal(skippedText({ count: 2, names: ['a', 'b'] }, 'en'), '2 files were not unpacked: a, b');
  assert.equal(skippedText({ count: 3, names: [] }, 'en'), '3 files were not unpacked');
  assert.equal(skippedText({ count: 12, names }, 'en'), `12 files were not unpacked: ${names.slice(0, 10).join(', ')} and 2 more`);
  assert.equal(skippedText({ count: 1, names: ['x'] }, 'de'), '1 Datei wurde nicht entpackt: x');
});

test('failures of the unpacking that mean a wrong password or a damaged archive', () => {
  assert.equal(isWrongPasswordOrDamaged('Wrong password'), true);
  assert.equal(isWrongPasswordOrDamaged('Decryption failed: tag mismatch'), true);
  assert.equal(isWrongPasswordOrDamaged('Not a valid .qbvault file'), false);
});

test('of the paths opened with the program the last is taken', () => {
  assert.equal(lastOpenedPath(['/a.qbvault', '/b.qbvault']), '/b.qbvault');
  for (const none of [[], null, 'x', [3], ['']]) assert.equal(lastOpenedPath(none), null);
});

test('the recovery code as a text file: its lines, in the page’s language, and its default name', () => {
  const t = (key, values) => text(key, 'en', values);
  const { name, contents } = recoveryFileText('/home/a/Backup-eml.QBVAULT', CODE.toLowerCase(), t);
  assert.equal(name, 'recovery-code-Backup-eml.txt');
  assert.deepEqual(contents.split('\n'), [
    'Quillbox recovery code',
    '',
    'Archive: Backup-eml.QBVAULT',
    `Code: ${CODE}`,
    '',
    text('recovery.intro', 'en'),
    text('recovery.keepApart', 'en'),
    '',
    'Quillbox saved the recovery file “Backup-eml.QBVAULT.recovery” next to the archive.',
    text('recovery.bothFiles', 'en', { file: 'Backup-eml.QBVAULT.recovery' }),
    '',
    text('recovery.noPassword', 'en'),
    '',
  ]);
});
