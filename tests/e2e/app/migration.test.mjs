import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { eventually, freshHome, invokeIn, launch, waitFor } from '../harness.mjs';
import {
  choose, click, element, enterDemoAccount, snap, startDemoServer, startIn, startKeyring, textOf, waitForText,
} from './wizard-flow.mjs';

const demo = startDemoServer(20);
test.after(() => demo.stop());

/** Every process below `pid`, through each thread's children list. */
function descendants(pid) {
  const found = [];
  const walk = (parent) => {
    let threads = [];
    try {
      threads = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const thread of threads) {
      let children = '';
      try {
        children = readFileSync(`/proc/${parent}/task/${thread}/children`, 'utf8');
      } catch {
        continue;
      }
      for (const child of children.split(/\s+/).filter(Boolean).map(Number)) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}

/** Whether a process still runs (a zombie has ended). */
function running(pid) {
  try {
    return !/^State:\s*Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));
  } catch {
    return false;
  }
}

/** Source and destination through the wizard, to the options step with the check's folders chosen. */
async function migrationToOptions(driver) {
  await enterDemoAccount(driver, demo.server);
  await click(driver, '[data-action="test-connection"]');
  await element(driver, '[data-result="ok"]');
  await click(driver, '[data-action="next"]');
  await element(driver, '.account-step[data-side="destination"]');
  await enterDemoAccount(driver, demo.server, { user: 'empty', password: 'empty-password' });
  await click(driver, '[data-action="test-connection"]');
  await element(driver, '[data-result="ok"]');
  await click(driver, '[data-action="next"]');
  await element(driver, '.check-step');
  await click(driver, '[data-action="choose-folders"]');
  await element(driver, '.options-step');
}

test('a migration paused by quitting is saved with its passwords and leaves no process; loaded after a restart it runs to the end', async (t) => {
  const stopKeyring = await startKeyring();
  const home = freshHome();
  t.after(() => {
    home.remove();
    stopKeyring();
  });
  const first = await launch({ home });
  try {
    const { driver, app } = first;
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="migration"]');
    await migrationToOptions(driver);
    await choose(driver, '[data-option="maxMessagesPerSecond"]', '1');
    await click(driver, '[data-action="start"]');
    await waitFor(
      driver,
      () => driver.executeScript('return Boolean(document.querySelector(".running-step [data-field=\\"percent\\"], .running-step [data-panel]"))'),
      'the migration shows its progress',
    );
    await snap(driver, 'en-53-migration-running');
    assert.equal(await textOf(driver, '.running-step [data-field="error"]'), null);
    const seen = descendants(app.pid);
    assert.ok(seen.length > 0, 'the program has its helper processes');

    process.kill(app.pid, 'SIGTERM');
    await element(driver, '[data-dialog="quit"][data-form="running"]');
    await snap(driver, 'en-51-quit-running');
    await driver.executeScript('setTimeout(() => document.querySelector(\'[data-action="quit-pause"]\').click(), 0)');
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await eventually(() => !seen.some(running), 'every helper process ends after the quit');
  } finally {
    await first.stop();
  }

  const second = await launch({ home });
  try {
    const { driver } = second;
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    const rows = await invokeIn(driver, 'db_load_profiles');
    assert.equal(rows.ok.length, 1);
    const job = JSON.parse(rows.ok[0].data);
    assert.match(job.name, new RegExp(`^${text('quit.pausedName', 'en')}: demo@demo\\.test – `));
    assert.deepEqual([job.jobType, job.credentialsSaved, job.jobOptions.maxMessagesPerSecond], ['migration', true, 1]);

    // Loaded from the jobs panel with both passwords from the vault, then run without the limit.
    await click(driver, '.header-actions [data-panel="jobs"]');
    await click(driver, `[data-saved-job="${job.id}"] [data-action="load-saved"]`);
    await element(driver, '.account-step .account-form');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"password\\"]").value'), 'demo-password');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
    await click(driver, '[data-action="next"]');
    await element(driver, '.account-step[data-side="destination"] .account-form');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"password\\"]").value'), 'empty-password');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
    await click(driver, '[data-action="next"]');
    await click(driver, '[data-action="choose-folders"]');
    await element(driver, '.options-step');
    await choose(driver, '[data-option="maxMessagesPerSecond"]', '');
    await click(driver, '[data-action="start"]');
    await element(driver, '.finished-step[data-phase="done"]');
    assert.equal(await textOf(driver, '[data-field="finished-title"]'), text('finished.success', 'en'));
    await snap(driver, 'en-52-migration-finished', { scroll: true });

    await click(driver, '.header-actions [data-panel="jobs"]');
    await click(driver, '.jobs-panel [data-tab="history"]');
    await element(driver, '[data-list="history"] [data-status="completed"]');
    await waitForText(driver, '[data-list="history"]', text('jobs.completed', 'en'));
  } finally {
    await second.stop();
  }
});
