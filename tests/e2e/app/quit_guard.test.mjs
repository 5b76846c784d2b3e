import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freshHome, launch, inPage, invokeIn, waitFor } from '../harness.mjs';
import { click, element, snap, startIn, type } from './wizard-flow.mjs';

test('with unsaved work a quit is held and asked about; confirm_quit ends with 0', async () => {
  const { driver, app, stop } = await launch();
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    // A job with a server entered is unsaved work: the page asks, not quits.
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="backup"]');
    await click(driver, '[data-action="skip"]');
    await type(driver, '[data-field="imapHost"]', '127.0.0.1');
    await inPage(driver, async () => {
      window.e2eQuitRequests = [];
      window.__QUILLBOX__.listen('quit-requested', (event) => window.e2eQuitRequests.push(event.payload));
      await window.__QUILLBOX__.invoke('set_unsaved_job', { unsaved: true });
    });

    // SIGTERM is the desktop's quit request, without an exit code.
    process.kill(app.pid, 'SIGTERM');
    await waitFor(
      driver,
      async () => (await driver.executeScript('return window.e2eQuitRequests.length')) > 0,
      'quit-requested reached the page',
    );
    assert.deepEqual(await driver.executeScript('return window.e2eQuitRequests'), [false]);
    await element(driver, '[data-dialog="quit"][data-form="save"]');
    // Still running: a command is answered.
    assert.deepEqual(await inPage(driver, async () => window.__QUILLBOX__.invoke('take_opened_files')), { ok: [] });

    // The call is made once the script has answered; the program may still
    // go before the driver has heard back, which ends the script with an error.
    await driver
      .executeScript('setTimeout(() => window.__QUILLBOX__.invoke("confirm_quit"), 0)')
      .catch(() => {});
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await stop();
  }
});

test('"Save and quit" saves the unsaved job before the program ends; the next start lists it', async () => {
  const home = freshHome();
  try {
    const first = await launch({ home });
    try {
      await startIn(first.driver, 'en');
      await click(first.driver, '[data-job-type="backup"]');
      await click(first.driver, '[data-action="skip"]');
      await type(first.driver, '[data-field="email"]', 'demo@demo.test');
      await type(first.driver, '[data-field="imapHost"]', '127.0.0.1');
      // The page reports unsaved work from an effect, which Preact runs on the
      // next animation frame, or after 35 ms where no frame comes. A callback
      // queued after both runs after the report was sent, and the call made
      // after it reaches the program behind the report.
      await inPage(first.driver, () => new Promise((resolve) => {
        requestAnimationFrame(resolve);
        setTimeout(resolve, 35);
      }));
      await invokeIn(first.driver, 'path_exists', { path: '/' });
      process.kill(first.app.pid, 'SIGTERM');
      await element(first.driver, '[data-dialog="quit"][data-form="save"]');
      await snap(first.driver, 'en-50-quit-unsaved');
      await first.driver.executeScript('setTimeout(() => document.querySelector(\'[data-action="quit-save"]\').click(), 0)');
      assert.deepEqual(await first.app.exited, { code: 0, signal: null });
    } finally {
      await first.stop();
    }

    const second = await launch({ home });
    try {
      await waitFor(second.driver, async () => (await second.driver.getTitle()) === 'Quillbox', 'the page has its title');
      const rows = await invokeIn(second.driver, 'db_load_profiles');
      assert.equal(rows.ok.length, 1);
      const job = JSON.parse(rows.ok[0].data);
      assert.deepEqual([job.name, job.jobType, job.sourceAccount.imapHost], ['demo@demo.test → local', 'backup', '127.0.0.1']);
    } finally {
      await second.stop();
    }
  } finally {
    home.remove();
  }
});
