import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, invokeIn, switchToWindow, waitFor } from '../harness.mjs';

const call = invokeIn;

test('each window reaches only the commands of its allow list', async () => {
  const { driver, stop } = await launch({ args: ['--open-window=explorer', '--open-window=print'] });
  try {
    await waitFor(driver, async () => (await driver.getAllWindowHandles()).length === 3, '3 windows');

    await switchToWindow(driver, 'explorer');
    assert.deepEqual(await call(driver, 'path_exists', { path: '/' }), { ok: true });
    assert.deepEqual(await call(driver, 'explorer_take_request'), { ok: null });
    assert.deepEqual(await call(driver, 'start_job'), { err: 'NOT_ALLOWED' });
    assert.deepEqual(await call(driver, 'nosuch'), { err: 'NOT_ALLOWED' });

    await switchToWindow(driver, 'print');
    assert.deepEqual(await call(driver, 'print_take_document'), { ok: null });
    assert.deepEqual(await call(driver, 'print_document'), { err: 'NOT_ALLOWED' });
    for (const command of ['explorer_list', 'explorer_read', 'explorer_take_request', 'open_explorer_window'])
      assert.deepEqual(await call(driver, command, { path: '/' }), { err: 'NOT_ALLOWED' }, command);
    assert.deepEqual(await call(driver, 'path_exists', { path: '/' }), { err: 'NOT_ALLOWED' });

    // Opened without a document: the print page says so and offers only to close,
    // in the stored language.
    const page = () => driver.executeScript(`return {lang: document.documentElement.lang,
      status: document.getElementById('print-status')?.textContent,
      buttons: [...document.querySelectorAll('.qb-print-bar button')].map((b) => b.textContent)}`);
    await waitFor(driver, async () => (await page()).buttons.length > 0, 'the print page');
    assert.deepEqual(await page(), { lang: 'en', status: 'There is nothing to print. Close this window and try again.', buttons: ['Close'] });
    // The page before the reload carries a mark, so that its buttons are not taken for the new page's.
    await driver.executeScript(
      "window.e2eBeforeReload = true; localStorage.setItem('quillbox_settings', JSON.stringify({locale: 'fr'})); location.reload()",
    );
    await waitFor(
      driver,
      async () => !(await driver.executeScript('return window.e2eBeforeReload === true')) && (await page()).buttons.length > 0,
      'the print page again',
    );
    assert.deepEqual(await page(), { lang: 'fr', status: 'Il n’y a rien à imprimer. Fermez cette fenêtre et réessayez.', buttons: ['Fermer'] });

    await switchToWindow(driver, 'main');
    assert.deepEqual(await call(driver, 'print_take_document'), { err: 'NOT_ALLOWED' });
  } finally {
    await stop();
  }
});
