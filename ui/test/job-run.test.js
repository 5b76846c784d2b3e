import { mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { createJobRun } from '../src/main/steps/running/job-run.js';
import { POLL_MS } from '../src/shared/jobs/run-rules.js';
import { createStore } from '../src/shared/store.js';
import { initialWizardState } from '../src/shared/wizard/records.js';

test('a stopped job shows “stopping” until its task has ended, then its saved count', async () => {
  globalThis.window ??= globalThis;
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const store = createStore({ ...initialWizardState('en'), jobType: 'backup', jobStatus: 'running' });
    // The task winds down over two polls after the stop; it saved 21 messages.
    const answers = [
      { finished: false, processedMessages: 27 },
      { finished: false, processedMessages: 21 },
      { finished: true, processedMessages: 21 },
    ];
    const calls = [];
    const invoke = async (name) => {
      calls.push(name);
      return name === 'get_live_progress' ? answers.shift() : null;
    };
    const run = createJobRun({ store, invoke, appInfo: async () => ({ version: '1', platform: 'linux' }), onStalled: () => {} });

    assert.equal(await run.stop(), true);
    assert.equal(store.get().jobStatus, 'stopping');
    mock.timers.tick(POLL_MS);
    await new Promise((done) => setImmediate(done));
    assert.equal(store.get().jobStatus, 'stopping', 'the task still runs');
    mock.timers.tick(POLL_MS);
    await new Promise((done) => setImmediate(done));
    await new Promise((done) => setImmediate(done));

    assert.equal(store.get().jobStatus, 'cancelled');
    assert.equal(store.get().jobProgress.processedMessages, 21);
    assert.deepEqual(calls, ['stop_job', 'get_live_progress', 'get_live_progress', 'get_live_progress', 'save_run_log']);
    run.dispose();
  } finally {
    mock.timers.reset();
  }
});
