import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage } from '../harness.mjs';
import { click, element, startIn, type } from './wizard-flow.mjs';

test('with unsaved work a quit is held and asked about; confirm_quit ends with 0', { timeout: 60000 }, async () => {
  const { driver, app, stop } = await launch();
  try {
    await driver.wait(async () => (await driver.getTitle()) === 'Quillbox', 20000);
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
    await driver.wait(
      async () => (await driver.executeScript('return window.e2eQuitRequests.length')) > 0,
      10000,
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
