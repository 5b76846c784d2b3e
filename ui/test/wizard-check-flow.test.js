import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStore } from '../src/shared/store.js';
import { initialWizardState } from '../src/shared/wizard/records.js';
import { chooseResume, runCheck } from '../src/shared/wizard/check-flow.js';

/** A fake bridge whose `run_preflight` answers are released by the test, in any order. */
function fakeBridge() {
  const calls = [];
  const invoke = (command, args) => new Promise((resolve, reject) => calls.push({ command, args, resolve, reject }));
  return { calls, invoke };
}

/** A backup job ready for its check. */
function backupStore() {
  const state = initialWizardState('en');
  return createStore({
    ...state,
    jobType: 'backup',
    sourceAccount: { ...state.sourceAccount, email: 'a@x.org', imapHost: 'imap.x.org', username: 'a', password: 'p' },
    localDestination: { folderPath: '/b', format: 'eml', packaging: 'none', freshFolder: false },
  });
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

test('the check stores only the newest of overlapping answers and clears its loading flag', async () => {
  const store = backupStore();
  const bridge = fakeBridge();
  const first = runCheck({ store, invoke: bridge.invoke });
  assert.equal(store.get().preflightLoading, true);
  const second = runCheck({ store, invoke: bridge.invoke });
  assert.deepEqual(
    bridge.calls.map((c) => c.command),
    ['run_preflight', 'run_preflight'],
  );
  assert.deepEqual(bridge.calls[0].args.localDestination, { folderPath: '/b', format: 'eml', freshFolder: false });
  bridge.calls[1].resolve({ id: 'new' });
  assert.equal(await second, null);
  bridge.calls[0].resolve({ id: 'old' });
  assert.equal(await first, null);
  assert.deepEqual(store.get().preflightResult, { id: 'new' });
  assert.equal(store.get().preflightLoading, false);
});

test('a failed check gives its text and keeps no result', async () => {
  const store = backupStore();
  const bridge = fakeBridge();
  const run = runCheck({ store, invoke: bridge.invoke });
  bridge.calls[0].reject('Failed to connect: connection refused');
  assert.equal(await run, 'Failed to connect: connection refused');
  assert.equal(store.get().preflightResult, null);
  assert.equal(store.get().preflightLoading, false);
});

test('the resume choice checks again with the new folder and applies only a usable, newest answer', async () => {
  const usable = { sourceReachable: true, destinationReachable: true, blockers: [], outputDir: '/b/new' };
  const cases = [
    ['usable', usable, { kind: 'applied' }, true],
    [
      'blocked',
      { ...usable, blockers: ['Cannot create directory: /b'] },
      { kind: 'blocked', failure: 'Cannot create directory: /b' },
      false,
    ],
    ['source gone', { ...usable, sourceReachable: false }, { kind: 'blocked', failure: '' }, false],
    ['not writable', { ...usable, destinationReachable: false }, { kind: 'notWritable' }, false],
  ];
  for (const [name, answer, outcome, applied] of cases) {
    const store = backupStore();
    const bridge = fakeBridge();
    const choice = chooseResume({ store, invoke: bridge.invoke }, true);
    assert.equal(bridge.calls[0].args.localDestination.freshFolder, true, name);
    bridge.calls[0].resolve(answer);
    assert.deepEqual(await choice, outcome, name);
    assert.equal(store.get().localDestination.freshFolder, applied, name);
    assert.equal(store.get().preflightResult === answer, applied, name);
  }

  const store = backupStore();
  const bridge = fakeBridge();
  const older = chooseResume({ store, invoke: bridge.invoke }, true);
  const newer = chooseResume({ store, invoke: bridge.invoke }, false);
  bridge.calls[1].resolve({ ...usable, outputDir: '/b/old' });
  assert.deepEqual(await newer, { kind: 'applied' });
  bridge.calls[0].resolve(usable);
  assert.deepEqual(await older, { kind: 'stale' });
  await tick();
  assert.equal(store.get().localDestination.freshFolder, false);
  assert.equal(store.get().preflightResult.outputDir, '/b/old');
});

test('a check answer for settings changed meanwhile is not kept, and a check for the same settings is recognised', async () => {
  const { checkRunsFor } = await import('../src/shared/wizard/check-flow.js');
  const store = backupStore();
  const bridge = fakeBridge();
  const run = runCheck({ store, invoke: bridge.invoke });
  assert.equal(checkRunsFor(store.get()), true);
  store.update((s) => ({ ...s, sourceAccount: { ...s.sourceAccount, password: 'changed' } }));
  assert.equal(checkRunsFor(store.get()), false);
  bridge.calls[0].resolve({ id: 'for the old password' });
  await run;
  assert.equal(store.get().preflightResult, null);
  assert.equal(store.get().preflightLoading, false);
  assert.equal(checkRunsFor(store.get()), false);
});
