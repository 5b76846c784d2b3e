import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeFolderName } from '../src/shared/jobs/mutf7.js';
import {
  currentStatus,
  finishedStatus,
  folderLine,
  folderNow,
  historyStatus,
  maskAddress,
  secondsLeft,
  shownTotal,
} from '../src/shared/jobs/run-rules.js';
import { buildCheckItems, overallOf, verifyPhaseTitle } from '../src/shared/jobs/check-items.js';
import { historyEntry, runLogHeader } from '../src/shared/jobs/job-record.js';
import { newJob } from '../src/shared/wizard/records.js';

test('folder names are decoded from modified UTF-7, broken groups left as they are', () => {
  const cases = [
    ['INBOX', 'INBOX'],
    ['Tom &- Jerry', 'Tom & Jerry'],
    ['Entw&APw-rfe', 'Entwürfe'],
    ['&AOQ-', 'ä'],
    ['&ZeVnLIqe-', '日本語'],
    ['Gel&APY-schte &- Alt', 'Gelöschte & Alt'],
    ['&Jjo!-', '&Jjo!-'],
    ['&2D3-', '&2D3-'],
    ['a&AOQ', 'a&AOQ'],
  ];
  for (const [raw, shown] of cases) assert.equal(decodeFolderName(raw), shown, raw);
});

test('folder log lines give position, name and target; status words split at the last colon', () => {
  assert.deepEqual(folderLine('Folder 2/7: Entw&APw-rfe -> Backup/Drafts — 40 emails'), {
    index: 2,
    count: 7,
    name: 'Entwürfe',
    target: 'Backup/Drafts',
  });
  assert.deepEqual(folderLine('Folder 1/1: INBOX'), { index: 1, count: 1, name: 'INBOX', target: 'INBOX' });
  assert.equal(folderLine('Copying Folder 1/1: INBOX'), null);
  assert.deepEqual(currentStatus('PARSING:Work: 2024:310'), { kind: 'parsing', folder: 'Work: 2024', count: 310 });
  assert.deepEqual(currentStatus('PREPARING'), { kind: 'preparing' });
  assert.deepEqual(currentStatus('CONNECTING'), { kind: 'connecting' });
  assert.deepEqual(folderNow({ currentFolder: 'CONNECTING', logLines: ['Folder 1/3: INBOX', 'Folder 2/3: Sent'] }), {
    name: 'Sent',
    index: 2,
    count: 3,
  });
});

test('the total, the time left and the addresses of the run log', () => {
  assert.equal(shownTotal({ expected: 100, answered: 40, dryRun: true, finished: false }), 100);
  assert.equal(shownTotal({ expected: 100, answered: 40, dryRun: true, finished: true }), 40);
  assert.equal(shownTotal({ expected: 100, answered: 0, dryRun: false, finished: false }), 100);
  assert.equal(shownTotal({ expected: 100, answered: 90, dryRun: false, finished: false }), 90);
  assert.equal(secondsLeft({ done: 10, total: 40, elapsedSeconds: 14 }), null);
  assert.equal(secondsLeft({ done: 0, total: 40, elapsedSeconds: 30 }), null);
  assert.equal(secondsLeft({ done: 40, total: 40, elapsedSeconds: 30 }), null);
  assert.equal(secondsLeft({ done: 10, total: 40, elapsedSeconds: 20 }), 60);
  assert.equal(maskAddress('anna@example.org'), 'a***@example.org');
  assert.equal(maskAddress('anna'), 'a***');
});

test('a disk that ran full after copying fails the job in the step, the run log and the history alike', () => {
  const cases = [
    [{ errors: [], processedMessages: 0 }, 'completed'],
    [{ errors: ['boom'], processedMessages: 0 }, 'failed'],
    [{ errors: ['boom'], processedMessages: 5 }, 'completed'],
    [{ errors: ['DISK_FULL: 1024'], processedMessages: 5 }, 'failed'],
    [{ errors: ['WRITE_FAILED: /x'], processedMessages: 5 }, 'failed'],
  ];
  for (const [progress, status] of cases) assert.equal(finishedStatus(progress), status, JSON.stringify(progress));
  assert.equal(historyStatus('completed', 1), 'failed');
  assert.equal(historyStatus('cancelled', 1), 'cancelled');
  const state = { ...newJob(), jobType: 'backup', jobStatus: 'failed' };
  state.sourceAccount = { ...state.sourceAccount, email: 'demo@demo.test', imapHost: '127.0.0.1', password: 'secret-pw' };
  state.jobProgress = { ...state.jobProgress, errors: ['DISK_FULL: 0'], processedMessages: 5 };
  const header = runLogHeader({
    state,
    status: finishedStatus(state.jobProgress),
    startTime: 'a',
    endTime: 'b',
    appVersion: '1',
    platform: 'Linux',
    outputDir: '/o',
  });
  assert.ok(header.includes('Status:      failed'));
  assert.ok(header.includes('Source:      d***@demo.test @ 127.0.0.1:993 (SSL/TLS)'));
  assert.ok(!header.join('\n').includes('secret-pw'));
  const entry = historyEntry({ state, report: null, packagingSkipped: false });
  assert.equal(entry.status, 'failed');
  assert.match(entry.id, /^hist_\d+_[0-9a-z]{6}$/);
});

test('check items follow the verification and the errors', () => {
  const base = { report: null, jobType: 'backup', encryptedArchive: false, archiveMade: false, locale: 'en' };
  const statuses = (items) => Object.fromEntries(items.map((item) => [item.id, item.status]));
  const complete = { kind: 'local', status: 'complete', expected: 60, missing: 0, hashVerified: 60, hashFailed: 0 };
  const cases = [
    [
      { errors: [], verification: complete },
      { 'job-completed': 'pass', completeness: 'pass', checksums: 'pass', 'no-errors': 'pass', 'source-safe': 'pass' },
      'verified',
    ],
    [
      { errors: [], verification: null },
      { 'job-completed': 'pass', completeness: 'warn', 'no-errors': 'pass', 'source-safe': 'pass' },
      'warnings',
    ],
    [
      { errors: ['x', 'x'], verification: { ...complete, missing: 2, toolMissing: 3 } },
      { 'job-completed': 'warn', completeness: 'fail', checksums: 'pass', 'no-errors': 'fail', 'source-safe': 'pass' },
      'failed',
    ],
    [
      {
        errors: [],
        verification: {
          kind: 'migration',
          status: 'complete',
          expected: 5,
          missing: 0,
          note: null,
          folders: [{ missing: 0, unchecked: 'list_failed' }],
        },
      },
      { 'job-completed': 'pass', completeness: 'pass', 'folder-counts': 'warn', 'no-errors': 'pass', 'source-safe': 'pass' },
      'warnings',
    ],
  ];
  for (const [progress, expected, overall] of cases) {
    const items = buildCheckItems({ ...base, progress });
    assert.deepEqual(statuses(items), expected);
    assert.equal(overallOf(items).overall, overall);
  }
  const failed = buildCheckItems({ ...base, progress: { errors: ['x', 'x'], verification: { ...complete, missing: 2, toolMissing: 3 } } });
  assert.equal(failed.find((item) => item.id === 'completeness').detail, '3 missing');
  assert.equal(failed.find((item) => item.id === 'no-errors').detail, '1 error(s) – details below');
  const archive = buildCheckItems({
    ...base,
    jobType: 'archive',
    encryptedArchive: true,
    progress: { errors: [], verification: complete },
  });
  assert.equal(overallOf(archive).overall, 'running');
  // Archive items waiting for the password, or being made, are no problems.
  assert.deepEqual(
    archive.filter((item) => item.status === 'pending').map((item) => item.id),
    ['archive-created', 'encrypted'],
  );
  assert.equal(verifyPhaseTitle(archive, true), 'finished.dataVerified');
  assert.equal(verifyPhaseTitle(archive, false), 'finished.verifyingData');
  const made = buildCheckItems({
    ...base,
    jobType: 'archive',
    encryptedArchive: true,
    archiveMade: true,
    progress: { errors: [], verification: complete },
  });
  assert.equal(verifyPhaseTitle(made, true), 'finished.dataVerified');
  const waitingWithAWarning = buildCheckItems({
    ...base,
    jobType: 'archive',
    encryptedArchive: true,
    progress: { errors: [], verification: null },
  });
  assert.equal(verifyPhaseTitle(waitingWithAWarning, true), 'finished.verifyIssues');
  assert.equal(verifyPhaseTitle(failed, true), 'finished.verifyIssues');
  assert.equal(
    buildCheckItems({ ...base, locale: 'de', progress: { errors: [], verification: complete } })[0].label,
    'Kopie erfolgreich abgeschlossen',
  );
});

test('packaging: conflict names, password checks, the finished title and the recovery marker', async () => {
  const { finishedPaths, finishedTitle, keepBothPath, passwordCheck, recoveryNotWritten } = await import(
    '../src/shared/jobs/packaging-rules.js'
  );
  // After the unencrypted folder is deleted only paths that exist are shown.
  const out = '/home/u/Quillbox/backup-a@b.c-eml';
  const report = `${out}/Verification-report-2026-01-01-1200.txt`;
  const kept = '/home/u/Quillbox/Verification-report-2026-01-01-1200-backup-a@b.c-eml.txt';
  const facts = { outputDir: out, archivePath: `${out}.qbvault`, plainDeleted: false, keptReportPath: null, reportPath: report };
  assert.deepEqual(finishedPaths(facts), { folder: out, savedTo: out, reportPath: report });
  assert.deepEqual(finishedPaths({ ...facts, plainDeleted: true, keptReportPath: kept }), {
    folder: null,
    savedTo: `${out}.qbvault`,
    reportPath: kept,
  });
  assert.deepEqual(finishedPaths({ ...facts, plainDeleted: true }), { folder: null, savedTo: `${out}.qbvault`, reportPath: '' });
  const day = new Date(2026, 11, 17);
  assert.deepEqual(
    [0, 1, 2].map((attempt) => keepBothPath('/b/backup-x-eml', 'zip', attempt, day)),
    ['/b/backup-x-eml-2026-12-17.zip', '/b/backup-x-eml-2026-12-17-2.zip', '/b/backup-x-eml-2026-12-17-3.zip'],
  );
  const cases = [
    ['short', 'short', false, 'finished.minChars'],
    ['😀😀😀😀😀😀😀😀', '😀😀😀😀😀😀😀😀', true, null],
    ['eightchr', 'eightchX', false, 'finished.passwordsMismatch'],
    ['eightchr', '', false, null],
    ['twelve-chars', 'twelve-chars', true, 'finished.strongPassword'],
  ];
  for (const [password, confirmation, ok, hint] of cases) assert.deepEqual(passwordCheck(password, confirmation), { ok, hint }, password);
  const none = { errors: 0, itemsFail: false, itemsWarn: false, encryptionSkipped: false, zipSkipped: false, plainRemains: false };
  assert.equal(finishedTitle(none).key, 'finished.success');
  assert.equal(finishedTitle({ ...none, itemsWarn: true, plainRemains: true }).key, 'finished.plainRemainsTitle');
  assert.equal(finishedTitle({ ...none, errors: 1, itemsFail: true }).key, 'finished.withErrors');
  assert.equal(recoveryNotWritten('RECOVERY_NOT_WRITTEN: permission denied'), 'permission denied');
  assert.equal(recoveryNotWritten('EXISTS'), null);
});

test('the history report made by the page escapes every inserted text; unreadable rows keep their columns', async () => {
  const { entryOfRow, fallbackReportHtml, historyDebugLog } = await import('../src/shared/jobs/history-files.js');
  const report = {
    jobType: 'backup',
    sourceEmail: '<b>x</b>@e.org',
    sourceProvider: 'imap"host',
    destinationProvider: '/tmp/<out>',
    startTime: 's',
    endTime: 'e',
    foldersProcessed: 2,
    messagesCopied: 3,
    estimatedSizeBytes: 10,
    warnings: ['<script>alert(1)</script>'],
    errors: [],
    isIncremental: false,
    packaging: 'none',
  };
  const html = fallbackReportHtml({}, report, 'en', '1.0');
  assert.ok(!html.includes('<script>') && !html.includes('<b>x') && !html.includes('<out>'));
  assert.ok(html.includes('&#60;script&#62;'));
  const row = { id: 'hist_1', date: 'd', job_type: 'backup', source_email: 'a@b', status: 'failed', data: '{broken' };
  assert.deepEqual(entryOfRow(row), { id: 'hist_1', date: 'd', jobType: 'backup', sourceEmail: 'a@b', status: 'failed', reportJson: '' });
  const log = historyDebugLog(
    { ...entryOfRow({ id: 'h', data: JSON.stringify({ date: 'd', reportJson: JSON.stringify(report) }) }) },
    'en',
  );
  assert.match(log, /^=+\n {2}quillbox -- Debug Log \(from history\)\n/);
  assert.ok(log.includes('--- Warnings (1) ---'));
  assert.ok(log.endsWith('--- End of Debug Log ---\n'));
});

test('quitting: the dialog form, and plain folders only from the explorer with an absolute path', async () => {
  const { needsQuitDialog, plainFolderOf, quitDialogModel } = await import('../src/shared/jobs/quit-rules.js');
  const idle = newJob();
  const unsaved = { ...idle, jobType: 'backup', currentStep: 'options', sourceAccount: { ...idle.sourceAccount, imapHost: 'imap.x' } };
  const cases = [
    [idle, false, false, 'save'],
    [idle, true, false, 'running'],
    [unsaved, false, true, 'save'],
    [{ ...idle, plainFoldersLeft: ['/p'] }, false, true, 'leave'],
    [{ ...idle, recoveryUnsecured: true }, false, true, 'leave'],
    [{ ...unsaved, plainFoldersLeft: ['/p'] }, false, true, 'save'],
  ];
  for (const [state, running, needed, form] of cases) {
    assert.equal(needsQuitDialog(state), needed);
    assert.equal(quitDialogModel(state, running), form);
  }
  const payloads = [
    [{ sender: 'explorer', path: ' /home/u/plain ' }, '/home/u/plain'],
    [{ sender: 'print', path: '/home/u/plain' }, null],
    [{ path: '/home/u/plain' }, null],
    [{ sender: 'explorer', path: 'relative/plain' }, null],
    [{ sender: 'explorer', path: '   ' }, null],
    [null, null],
  ];
  for (const [payload, folder] of payloads) assert.equal(plainFolderOf(payload), folder, JSON.stringify(payload));
});

test('"Save and quit" updates a changed saved job and saves anything else anew; "Pause and quit" names the pause', async () => {
  const { pausedJobName, quitSaveTarget } = await import('../src/shared/jobs/quit-rules.js');
  const { setJobSaved } = await import('../src/shared/wizard/wizard-actions.js');
  const base = {
    ...newJob(),
    locale: 'en',
    jobType: 'backup',
    sourceAccount: { ...newJob().sourceAccount, email: 'a@x.test', imapHost: 'imap.x' },
  };
  const saved = setJobSaved(base, true, { id: 'profile_1_aaaaaa', name: 'Weekly' });
  const changed = { ...saved, jobOptions: { ...saved.jobOptions, dateFilterAfter: '2024-01-01' } };
  assert.deepEqual(quitSaveTarget(changed), { name: 'Weekly', existingId: 'profile_1_aaaaaa' });
  assert.deepEqual(quitSaveTarget(base), { name: 'a@x.test → local', existingId: null });
  const now = new Date(2026, 11, 17, 9, 5);
  assert.equal(pausedJobName(base, now), 'Paused: a@x.test – December 17, 2026 09:05 AM');
  assert.match(pausedJobName({ ...base, locale: 'de' }, now), /^.+: a@x\.test – 17\. Dezember 2026 09:05$/);
});

test('a saved job holds no secret, stores passwords in the vault and takes them back when its save fails', async () => {
  const { saveJob, savedJobRecord } = await import('../src/shared/jobs/saved-jobs.js');
  const base = newJob();
  const state = {
    ...base,
    jobType: 'migration',
    sourceAccount: {
      ...base.sourceAccount,
      email: 'a@x',
      imapHost: 'h',
      password: 'source-secret',
      skipCertCheck: false,
      accessToken: 'tok',
    },
    destinationAccount: { ...base.destinationAccount, email: 'b@y', imapHost: 'g', password: 'dest-secret', skipCertCheck: true },
  };
  const record = savedJobRecord(state, 'n', true);
  const text = JSON.stringify(record);
  assert.ok(!text.includes('secret') && !text.includes('tok'));
  assert.equal('skipCertCheck' in record.sourceAccount, false);
  assert.equal(record.destinationAccount.skipCertCheck, true);
  assert.equal(record.optionsVersion, 2);

  const calls = [];
  const invoke = (failing) => async (command, args) => {
    calls.push([command, args?.key ?? args?.profileId ?? args?.id]);
    if (failing.includes(command)) throw new Error(`${command} failed`);
    return null;
  };
  const saved = await saveJob({ state, name: 'n', savePasswords: true, invoke: invoke([]) });
  assert.equal(saved.passwordsStored, true);
  assert.equal(saved.profile.credentialsSaved, true);
  assert.deepEqual(
    calls.map(([command]) => command),
    ['store_credential', 'store_credential', 'db_save_profile'],
  );

  // Saved over an existing job: its id and creation time stay, the passwords go under that id.
  calls.length = 0;
  const later = new Date('2026-12-17T10:00:00Z');
  const over = await saveJob({
    state,
    name: 'm',
    savePasswords: true,
    invoke: invoke([]),
    now: later,
    existing: { id: 'profile_1_aaaaaa', createdAt: '2026-01-01T00:00:00.000Z' },
  });
  assert.deepEqual(
    [over.profile.id, over.profile.createdAt, over.profile.updatedAt],
    ['profile_1_aaaaaa', '2026-01-01T00:00:00.000Z', later.toISOString()],
  );
  assert.deepEqual(
    calls.map(([, key]) => key),
    ['source', 'destination', 'profile_1_aaaaaa'],
  );

  calls.length = 0;
  await assert.rejects(saveJob({ state, name: 'n', savePasswords: true, invoke: invoke(['db_save_profile']) }), /db_save_profile failed/);
  assert.equal(calls.at(-1)[0], 'delete_profile_credentials');

  calls.length = 0;
  const without = await saveJob({ state, name: 'n', savePasswords: false, invoke: invoke([]) });
  assert.equal(without.profile.credentialsSaved, false);
  assert.deepEqual(
    calls.map(([command]) => command),
    ['db_save_profile'],
  );

  const vaultDown = await saveJob({ state, name: 'n', savePasswords: true, invoke: invoke(['store_credential']) });
  assert.equal(vaultDown.profile.credentialsSaved, false);
  assert.match(vaultDown.passwordError, /store_credential failed/);
});

test('an import says how many saved jobs were not imported, and fails when none was', async () => {
  const { importOutcome } = await import('../src/shared/jobs/import-outcome.js');
  assert.deepEqual(importOutcome(3, 0, 'en'), { tone: 'ok', text: 'The saved jobs were imported.' });
  assert.deepEqual(importOutcome(3, 1, 'en'), { tone: 'warning', text: '1 of 3 saved jobs could not be imported.' });
  assert.deepEqual(importOutcome(3, 3, 'de'), { tone: 'error', text: 'Es konnte kein gespeicherter Auftrag importiert werden.' });
});

test('a loaded saved job gets its passwords from the vault, the current option defaults and notices for what is missing', async () => {
  const { loadedState, readPasswords } = await import('../src/shared/jobs/load-saved-job.js');
  const { savedJobRecord } = await import('../src/shared/jobs/saved-jobs.js');
  const base = { ...newJob(), locale: 'en' };
  const state = {
    ...base,
    jobType: 'migration',
    sourceAccount: { ...base.sourceAccount, email: 'a@x', imapHost: 'h', password: 'pw-a' },
    destinationAccount: { ...base.destinationAccount, email: 'b@y', imapHost: 'g', password: 'pw-b' },
    jobOptions: { ...base.jobOptions, avoidDuplicates: true },
  };
  const job = savedJobRecord(state, 'n', true);
  const vault = { source: 'pw-a' };
  const invoke = async (_command, { key }) => {
    if (!(key in vault)) throw new Error('no such credential');
    return vault[key];
  };
  const passwords = await readPasswords(job, invoke);
  assert.deepEqual(passwords, { source: 'pw-a', destination: '', problem: null });
  const loaded = loadedState({ ...base, currentStep: 'welcome' }, job, passwords);
  assert.equal(loaded.sourceAccount.password, 'pw-a');
  assert.deepEqual(loaded.credentialNotice, { source: false, destination: true });
  assert.equal(loaded.jobOptions.avoidDuplicates, true);
  assert.equal(loaded.localDestination.freshFolder, false);
  assert.deepEqual(loaded.savedProfile, { id: job.id, name: 'n' });
  assert.equal(loadedState(base, { ...job, optionsVersion: 1 }, passwords).jobOptions.avoidDuplicates, false);
  assert.deepEqual(await readPasswords({ ...job, credentialsSaved: false }, invoke), { source: '', destination: '', problem: null });

  // A vault that cannot be used is named on the notice, so its box can offer the reset.
  const cases = [
    ['VAULT_UNAVAILABLE:keystore-missing', 'keystore-missing'],
    ['VAULT_UNAVAILABLE:damaged', 'damaged'],
    ['Password not found.', null],
  ];
  for (const [failure, kind] of cases) {
    const read = await readPasswords(job, async () => {
      throw failure;
    });
    assert.deepEqual(read, { source: '', destination: '', problem: kind }, failure);
    const notice = loadedState(base, job, read).credentialNotice;
    assert.deepEqual(notice, { source: true, destination: true, ...(kind ? { vault: kind } : {}) }, failure);
  }
  const { withoutVaultProblem } = await import('../src/shared/errors/vault-problem.js');
  const reset = withoutVaultProblem({ credentialNotice: { source: true, destination: false, vault: 'damaged' } });
  assert.deepEqual(reset.credentialNotice, { source: true, destination: false });
});

test('a loaded job’s source is tested in the background; a failure or no answer in time counts as failed', async () => {
  const { testLoadedSource } = await import('../src/shared/jobs/background-test.js');
  const { createStore } = await import('../src/shared/store.js');
  const account = { ...newJob().sourceAccount, email: 'a@x', imapHost: 'imap.x', password: 'pw' };
  const never = new Promise(() => {});
  const cases = [
    // account, answer of the test, sourceConnectionOk afterwards
    [account, async () => ({ ok: true }), true],
    [account, async () => ({ ok: false, message: 'no' }), false],
    [account, async () => Promise.reject(new Error('refused')), false],
    [account, () => never, false],
    [{ ...account, password: '' }, async () => ({ ok: true }), null],
    [{ ...account, imapHost: '' }, async () => ({ ok: true }), null],
  ];
  for (const [source, answer, ok] of cases) {
    const store = createStore({ ...newJob(), sourceAccount: source });
    const calls = [];
    await testLoadedSource(
      store,
      (command, args) => {
        calls.push([command, args.account.imapHost]);
        return answer();
      },
      20,
    );
    assert.equal(store.get().sourceConnectionOk, ok, JSON.stringify(source));
    assert.deepEqual(calls, ok === null ? [] : [['test_source_connection', 'imap.x']]);
  }
  // An account changed while the test ran keeps its own result.
  const store = createStore({ ...newJob(), sourceAccount: account });
  await testLoadedSource(store, async () => {
    store.update((s) => ({ ...s, sourceAccount: { ...s.sourceAccount, imapHost: 'other.x' } }));
    return { ok: true };
  });
  assert.equal(store.get().sourceConnectionOk, null);
});
