import { test } from 'node:test';
import assert from 'node:assert/strict';
import { initialWizardState } from '../src/shared/wizard/records.js';
import { resetJob, setJobSaved } from '../src/shared/wizard/wizard-actions.js';
import { hasTypeAndServer } from '../src/shared/wizard/saved-job-key.js';
import { homeQuestionKey } from '../src/main/home-decision.js';
import { presetJobName } from '../src/main/save-job/preset-name.js';
import { escapeTarget } from '../src/main/frame/escape-order.js';

/** A job of `jobType` whose source is `source` (patched over a new account). */
function job(jobType, source = {}, more = {}) {
  const state = initialWizardState('en');
  return { ...state, jobType, currentStep: 'source', sourceAccount: { ...state.sourceAccount, ...source }, ...more };
}

test('the header offers saving, and the home question mentions it, only for a job with a type and a source server', () => {
  const cases = [
    ['nothing chosen', initialWizardState('en'), false],
    ['type without server', job('backup', { email: 'a@x.org' }), false],
    ['server without type', job(null, { imapHost: 'imap.x.org' }), false],
    ['blank server', job('archive', { imapHost: '' }), false],
    ['backup with server', job('backup', { imapHost: 'imap.x.org' }), true],
    ['migration with server only on the source', job('migration', { imapHost: 'imap.x.org' }), true],
  ];
  for (const [name, state, offered] of cases) {
    assert.equal(hasTypeAndServer(state), offered, name);
    assert.equal(homeQuestionKey(state), offered ? 'wizard.goHomeTextSave' : 'wizard.goHomeText', name);
  }
});

test('the save popover offers the name last used for the job, else "source → destination"', () => {
  const backup = job('backup', { email: 'a@x.org', imapHost: 'imap.x.org' });
  const migration = job(
    'migration',
    { email: 'a@x.org', imapHost: 'imap.x.org' },
    {
      destinationAccount: { ...initialWizardState('en').destinationAccount, email: 'b@y.org' },
    },
  );
  const saved = setJobSaved(backup, true, { id: 'profile_1_abcdef', name: 'Weekly' });
  const cases = [
    ['backup', backup, 'a@x.org → local'],
    ['migration', migration, 'a@x.org → b@y.org'],
    [
      'no addresses yet',
      job('migration', { imapHost: 'imap.x.org' }, { sourceProvider: 'gmail', destinationProvider: 'gmx' }),
      'gmail → gmx',
    ],
    ['saved or loaded under a name', saved, 'Weekly'],
    ['changed after saving', { ...saved, localDestination: { ...saved.localDestination, folderPath: '/other' } }, 'Weekly'],
    ['saved under an empty name', setJobSaved(backup, true, { id: 'profile_1_abcdef', name: '' }), 'a@x.org → local'],
    ['started over', { ...resetJob(saved), jobType: 'backup', sourceAccount: backup.sourceAccount }, 'a@x.org → local'],
  ];
  for (const [name, state, expected] of cases) assert.equal(presetJobName(state), expected, name);
});

test('Escape closes the topmost open element, and nothing while another modal dialog shows', () => {
  const none = { home: false, stepMenu: false, savePopover: false, panel: null, otherModal: false };
  const cases = [
    ['nothing open', {}, null],
    ['save popover over the settings', { savePopover: true, panel: 'settings' }, 'savePopover'],
    ['home question over everything', { home: true, stepMenu: true, savePopover: true, panel: 'help' }, 'home'],
    ['step menu over the save popover', { stepMenu: true, savePopover: true }, 'stepMenu'],
    ['settings panel', { panel: 'settings' }, 'settings'],
    ['jobs panel', { panel: 'jobs' }, 'jobs'],
    ['help panel', { panel: 'help' }, 'help'],
    ['another modal dialog', { otherModal: true, savePopover: true, panel: 'jobs' }, null],
    ['another modal dialog over the home question', { otherModal: true, home: true }, null],
  ];
  for (const [name, open, expected] of cases) assert.equal(escapeTarget({ ...none, ...open }), expected, name);
});
