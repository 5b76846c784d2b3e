import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage } from '../harness.mjs';

// The page of the window WebDriver is on, by its label.
async function switchToWindow(driver, label) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label')) === label) return;
  }
  throw new Error(`no window labelled ${label}`);
}

const call = (driver, command, args) =>
  inPage(driver, async (name, values) => window.__QUILLBOX__.invoke(name, values), command, args ?? {});

test('each window reaches only the commands of its allow list', async () => {
  const { driver, stop } = await launch({ args: ['--open-window=explorer', '--open-window=print'] });
  try {
    await driver.wait(async () => (await driver.getAllWindowHandles()).length === 3, 20000);

    await switchToWindow(driver, 'explorer');
    assert.deepEqual(await call(driver, 'path_exists', { path: '/' }), { ok: true });
    assert.deepEqual(await call(driver, 'explorer_take_request'), { ok: null });
    assert.deepEqual(await call(driver, 'start_job'), { err: 'NOT_ALLOWED' });
    assert.deepEqual(await call(driver, 'nosuch'), { err: 'NOT_ALLOWED' });

    await switchToWindow(driver, 'print');
    assert.deepEqual(await call(driver, 'print_take_document'), { ok: null });
    assert.deepEqual(await call(driver, 'print_document'), { err: 'NOT_ALLOWED' });
    assert.deepEqual(await call(driver, 'path_exists', { path: '/' }), { err: 'NOT_ALLOWED' });

    await switchToWindow(driver, 'main');
    assert.deepEqual(await call(driver, 'print_take_document'), { err: 'NOT_ALLOWED' });
  } finally {
    await stop();
  }
});
