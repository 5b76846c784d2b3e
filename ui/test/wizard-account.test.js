import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanPassword,
  emailPatch,
  fieldProblem,
  isComplete,
  oauthFailure,
  openingMode,
  outputFolderPreview,
  portChoices,
  presetPatch,
  providerChangePatch,
  toggledPackaging,
} from '../src/shared/wizard/account-rules.js';
import { accountFromSaved, savedAccounts, savedJobsOf } from '../src/shared/wizard/saved-accounts.js';

test('a preset fills address, user name and server; a manual entry only the address', () => {
  assert.deepEqual(presetPatch('tim', 'a@tim.it'), {
    email: 'a@tim.it',
    username: 'a@tim.it',
    imapHost: 'imap.tim.it',
    imapPort: 143,
    encryption: 'STARTTLS',
  });
  assert.deepEqual(presetPatch('generic', 'a@x.org'), { email: 'a@x.org', username: 'a@x.org' });
  assert.deepEqual(providerChangePatch('gmail'), {
    authMethod: 'password',
    oauthAccessToken: undefined,
    password: '',
    imapHost: 'imap.gmail.com',
    imapPort: 993,
    encryption: 'SSL/TLS',
    skipCertCheck: false,
  });
});

test('app passwords of Gmail and Gmail-hosted presets lose their spaces; others keep them', () => {
  const cases = [
    ['gmail', '', 'abcd efgh ijkl mnop', 'abcdefghijklmnop'],
    ['jazztel', 'imap.gmail.com', 'abcd efgh\tijkl', 'abcdefghijkl'],
    ['generic', ' IMAP.GMAIL.COM ', 'a b', 'ab'],
    ['gmx', 'imap.gmx.net', 'pass phrase', 'pass phrase'],
  ];
  for (const [provider, host, typed, stored] of cases) assert.equal(cleanPassword(typed, provider, host), stored, provider);
});

test('the user name follows the address on the source always, on the destination only while it was the address', () => {
  const cases = [
    ['source', { email: 'old@x.org', username: 'someone' }, { email: 'new@x.org', username: 'new@x.org' }],
    ['destination', { email: 'old@x.org', username: 'old@x.org' }, { email: 'new@x.org', username: 'new@x.org' }],
    ['destination', { email: 'old@x.org', username: '' }, { email: 'new@x.org', username: 'new@x.org' }],
    ['destination', { email: 'old@x.org', username: 'someone' }, { email: 'new@x.org' }],
  ];
  for (const [side, account, patch] of cases)
    assert.deepEqual(emailPatch(side, account, 'new@x.org'), patch, `${side} ${account.username}`);
});

test('field checks, completeness and the mode a step opens in', () => {
  const account = { email: 'a@x.org', username: 'a', imapHost: 'imap.x.org', imapPort: 993, password: 'p' };
  const problems = [
    ['email', { email: 'a@x' }, 'validation.emailRequired'],
    ['email', {}, null],
    ['username', { username: ' ' }, 'validation.usernameRequired'],
    ['imapHost', { imapHost: '' }, 'validation.imapHostRequired'],
    ['imapPort', { imapPort: 0 }, 'validation.portInvalid'],
    ['imapPort', { imapPort: 65536 }, 'validation.portInvalid'],
    ['password', { password: '' }, 'validation.passwordRequired'],
    ['password', { password: '', authMethod: 'oauth2' }, null],
  ];
  for (const [field, patch, key] of problems)
    assert.equal(fieldProblem(field, { ...account, ...patch }), key, `${field} ${JSON.stringify(patch)}`);
  assert.equal(isComplete(account), true);
  assert.equal(isComplete({ ...account, authMethod: 'oauth2', oauthAccessToken: '' }), false);
  assert.equal(openingMode('source', account), 'connected');
  assert.equal(openingMode('source', { ...account, password: '', oauthAccessToken: 't' }), 'manual');
  assert.equal(openingMode('destination', { ...account, password: '', oauthAccessToken: 't' }), 'connected');
  assert.equal(openingMode('source', { ...account, imapHost: '' }), 'email');
});

test('browser sign-in failures are mapped', () => {
  const cases = [
    ['OAuth error:   access_denied', { text: 'access_denied' }],
    ['OAuth error: invalid_scope', { key: 'account.oauthScopeError' }],
    ['Token parse error: x', { key: 'account.tokenExchangeFailed' }],
    ['no IMAP token', { key: 'account.tokenExchangeFailed' }],
    ['browser closed', { text: 'browser closed' }],
  ];
  for (const [failure, expected] of cases) assert.deepEqual(oauthFailure(failure), expected, failure);
});

test('the output folder preview cleans the label and keeps the folder’s separator', () => {
  const cases = [
    ['/home/u/Quillbox/', 'backup', { email: 'a b@x.org' }, 'eml', '/home/u/Quillbox/backup-a_b@x.org-eml'],
    ['C:\\Mail\\', 'archive', { email: '', imapHost: 'imap:x' }, 'mbox', 'C:\\Mail\\archive-imap_x-mbox'],
    ['/m', 'backup', { email: '', imapHost: '' }, 'eml', '/m/backup-unknown-eml'],
    ['  ', 'backup', { email: 'a@x.org' }, 'eml', null],
  ];
  for (const [folder, type, source, format, expected] of cases)
    assert.equal(outputFolderPreview(folder, type, source, format), expected, folder);
});

test('port list and backup packaging switches', () => {
  assert.deepEqual(portChoices(993), [993, 143]);
  assert.deepEqual(portChoices(1143), [993, 143, 1143]);
  assert.equal(toggledPackaging('zip', 'encrypted', true), 'encrypted');
  assert.equal(toggledPackaging('encrypted', 'encrypted', false), 'none');
  assert.equal(toggledPackaging('zip', 'encrypted', false), 'zip');
});

test('saved accounts: newest first, both sides of a move, only with passwords or browser sign-in, never the other side', () => {
  const account = (email, more = {}) => ({ email, username: email, imapHost: 'imap.x.org', imapPort: 993, encryption: 'SSL/TLS', ...more });
  const rows = [
    {
      data: JSON.stringify({
        id: 'old',
        name: 'Old',
        jobType: 'backup',
        updatedAt: '2024-01-01',
        credentialsSaved: true,
        sourceAccount: account('old@x.org'),
      }),
    },
    {
      data: JSON.stringify({
        id: 'move',
        name: '',
        jobType: 'migration',
        updatedAt: '2025-01-01',
        credentialsSaved: true,
        sourceAccount: account('a@x.org'),
        destinationAccount: account('b@x.org'),
      }),
    },
    {
      data: JSON.stringify({
        id: 'nopw',
        jobType: 'backup',
        updatedAt: '2025-02-01',
        credentialsSaved: false,
        sourceAccount: account('c@x.org'),
      }),
    },
    {
      data: JSON.stringify({
        id: 'ms',
        jobType: 'backup',
        updatedAt: '2025-03-01',
        credentialsSaved: false,
        sourceProvider: 'outlook',
        sourceAccount: account('d@outlook.com', { authMethod: 'oauth2' }),
      }),
    },
    { data: '{broken' },
    {
      data: JSON.stringify({
        id: 'noserver',
        jobType: 'backup',
        updatedAt: '2025-04-01',
        credentialsSaved: true,
        sourceAccount: account('e@x.org', { imapHost: ' ' }),
      }),
    },
  ];
  const entries = savedAccounts(savedJobsOf(rows), account('b@x.org'));
  assert.deepEqual(
    entries.map((e) => e.key),
    ['ms:source', 'move:source', 'old:source'],
  );
  assert.equal(entries[0].browserSignIn, true);
});

test('taking over a saved account: defaults for odd values, no secret, certificate exception only on the same server', () => {
  const entry = {
    browserSignIn: false,
    account: { email: '', username: 'u@x.org', imapHost: ' IMAP.x.org ', imapPort: 'x', encryption: 'weird' },
  };
  assert.deepEqual(accountFromSaved(entry, { imapHost: 'imap.x.org', skipCertCheck: true }), {
    email: 'u@x.org',
    username: 'u@x.org',
    imapHost: 'IMAP.x.org',
    imapPort: 993,
    encryption: 'SSL/TLS',
    authMethod: 'password',
    oauthAccessToken: undefined,
    password: '',
    skipCertCheck: true,
  });
  assert.equal(accountFromSaved(entry, { imapHost: 'other', skipCertCheck: true }).skipCertCheck, false);
});

test('the save folder starts in the documents folder, else in the home folder', async () => {
  const { startFolder } = await import('../src/shared/wizard/account-rules.js');
  assert.equal(startFolder('/home/u/Documents', '/home/u'), '/home/u/Documents/Quillbox');
  assert.equal(startFolder(null, '/home/u/'), '/home/u/Quillbox');
  assert.equal(startFolder('', '/home/u'), '/home/u/Quillbox');
  assert.equal(startFolder(null, null), null);
});

test('the route line names the output folder of a local job, the destination address of a move', async () => {
  const { routeOf } = await import('../src/main/frame/route.js');
  const { initialWizardState } = await import('../src/shared/wizard/records.js');
  const state = initialWizardState('en');
  const backup = {
    ...state,
    currentStep: 'options',
    jobType: /** @type {const} */ ('backup'),
    sourceAccount: { ...state.sourceAccount, email: 'demo@demo.test' },
    localDestination: { ...state.localDestination, folderPath: '/home/u/Quillbox/' },
  };
  assert.deepEqual(routeOf(backup), { from: 'demo@demo.test', jobType: 'backup', to: 'backup-demo@demo.test-eml' });
  assert.equal(
    routeOf({ ...backup, preflightResult: { outputDir: '/home/u/Quillbox/backup-demo@demo.test-eml-2' } }).to,
    'backup-demo@demo.test-eml-2',
  );
  assert.equal(routeOf({ ...backup, currentStep: 'jobType' }), null);
  const move = {
    ...backup,
    jobType: /** @type {const} */ ('migration'),
    destinationAccount: { ...state.destinationAccount, email: 'new@example.org' },
  };
  assert.equal(routeOf(move).to, 'new@example.org');
});
