import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initialWizardState } from '../src/shared/wizard/records.js';
import {
  appendLogLine,
  changeEmail,
  resetJob,
  setDestinationAccount,
  setJobSaved,
  setLocalDestination,
  setPlainFoldersLeft,
  setRecoveryUnsecured,
  setSourceAccount,
} from '../src/shared/wizard/wizard-actions.js';
import { defaultJobName, isChangedSavedJob, isSavedUnchanged, isUnsaved } from '../src/shared/wizard/saved-job-key.js';
import { homeDecision } from '../src/main/home-decision.js';

/** A backup job with a tested, checked source. */
function testedJob() {
  const state = initialWizardState('en');
  return {
    ...state,
    jobType: 'backup',
    currentStep: 'options',
    sourceAccount: { ...state.sourceAccount, email: 'a@x.org', username: 'a@x.org', imapHost: 'imap.x.org', password: 'p' },
    sourceConnectionOk: true,
    preflightResult: { ok: true },
    credentialNotice: { source: true, destination: false },
    localDestination: { folderPath: '/b', format: 'eml', packaging: 'none', freshFolder: true },
  };
}

test('an account change forgets test and check only when the mailbox changes', () => {
  const cases = [
    ['password only', { password: 'new' }, true],
    ['same server in other case', { imapHost: ' IMAP.X.ORG ' }, true],
    ['port', { imapPort: 143 }, false],
    ['user name', { username: 'b@x.org' }, false],
  ];
  for (const [name, patch, kept] of cases) {
    const next = setSourceAccount(testedJob(), patch);
    assert.equal(next.sourceConnectionOk, kept ? true : null, name);
    assert.equal(next.preflightResult === null, !kept, name);
    assert.equal(next.credentialNotice.source, kept, name);
    assert.equal(next.localDestination.freshFolder, kept, name);
  }
});

test('a certificate exception stays with its server', () => {
  const trusting = setSourceAccount(testedJob(), { skipCertCheck: true });
  assert.equal(setSourceAccount(trusting, { imapHost: 'mail.other.org' }).sourceAccount.skipCertCheck, false);
  assert.equal(setSourceAccount(trusting, { password: 'x' }).sourceAccount.skipCertCheck, true);
  assert.equal(setSourceAccount(trusting, { imapHost: 'mail.other.org', skipCertCheck: true }).sourceAccount.skipCertCheck, true);
  const destination = setDestinationAccount(testedJob(), { skipCertCheck: true, imapHost: 'a' });
  assert.equal(setDestinationAccount(destination, { imapHost: 'b' }).destinationAccount.skipCertCheck, false);
});

test('the resume choice holds only for the same folder and format', () => {
  assert.equal(setLocalDestination(testedJob(), { packaging: 'zip' }).localDestination.freshFolder, true);
  assert.equal(setLocalDestination(testedJob(), { format: 'mbox' }).localDestination.freshFolder, false);
  assert.equal(setLocalDestination(testedJob(), { folderPath: '/c', freshFolder: true }).localDestination.freshFolder, true);
});

test('a new address drops the old sign-in, a first or equal one does not', () => {
  const signedIn = { email: 'a@x.org', password: 'p', authMethod: 'oauth2', oauthAccessToken: 't', skipCertCheck: true };
  assert.deepEqual(changeEmail({ ...signedIn, email: '' }, 'b@y.org'), { email: 'b@y.org', username: 'b@y.org' });
  assert.deepEqual(changeEmail(signedIn, ' A@X.org'), { email: ' A@X.org', username: ' A@X.org' });
  const patch = changeEmail(signedIn, 'b@y.org');
  assert.equal(patch.password, '');
  assert.equal(patch.authMethod, 'password');
  assert.equal(patch.oauthAccessToken, undefined);
  assert.equal(patch.skipCertCheck, false);
});

test('the saved-job key ignores passwords but not filters', () => {
  const saved = setJobSaved(testedJob(), true, { id: '1', name: 'Mine' });
  assert.ok(isSavedUnchanged(saved));
  assert.ok(!isUnsaved(saved));
  const retyped = setSourceAccount(saved, { password: 'other' });
  assert.ok(isSavedUnchanged(retyped));
  const filtered = { ...saved, jobOptions: { ...saved.jobOptions, minSizeKB: 10 } };
  assert.ok(isUnsaved(filtered));
  assert.ok(isChangedSavedJob(filtered));
  const otherAccount = setSourceAccount(saved, { email: 'z@x.org' });
  assert.ok(!isChangedSavedJob(otherAccount));
  assert.ok(!isUnsaved({ ...filtered, currentStep: 'welcome' }));
});

test('the default job name names both ends', () => {
  assert.equal(defaultJobName(testedJob()), 'a@x.org → local');
  const move = { ...testedJob(), jobType: 'migration', destinationProvider: 'gmail' };
  assert.equal(defaultJobName(move), 'a@x.org → gmail');
});

test('equal values leave the state object untouched', () => {
  const state = { ...testedJob(), plainFoldersLeft: ['/a'] };
  assert.equal(setPlainFoldersLeft(state, ['/a']), state);
  assert.notEqual(setPlainFoldersLeft(state, ['/a', '/b']), state);
  assert.equal(setRecoveryUnsecured(state, false), state);
  assert.equal(appendLogLine(state, 'x').jobProgress.logLines.at(-1), 'x');
});

test('a reset keeps the settings, the plain folders and a waiting archive', () => {
  const busy = { ...testedJob(), locale: 'de', theme: 'dark', plainFoldersLeft: ['/p'], pendingVaultPath: '/v.qbvault' };
  const reset = resetJob(busy);
  assert.deepEqual(reset, { ...initialWizardState('de'), theme: 'dark', plainFoldersLeft: ['/p'], pendingVaultPath: '/v.qbvault' });
});

test('the home button resets, asks or does nothing', () => {
  const job = testedJob();
  const cases = [
    ['running', { ...job, currentStep: 'running' }, 'none'],
    ['start screen', { ...job, currentStep: 'welcome' }, 'none'],
    ['no job type', { ...job, jobType: null }, 'reset'],
    ['saved and finished', setJobSaved({ ...job, currentStep: 'finished' }, true), 'reset'],
    ['finished with a code to keep', setJobSaved({ ...job, currentStep: 'finished', recoveryUnsecured: true }, true), 'ask'],
    ['work in progress', job, 'ask'],
  ];
  for (const [name, state, expected] of cases) assert.equal(homeDecision(state), expected, name);
});
