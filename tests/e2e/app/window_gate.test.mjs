import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, invokeIn, switchToWindow } from '../harness.mjs';

const call = invokeIn;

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
    for (const command of ['explorer_list', 'explorer_read', 'explorer_take_request', 'open_explorer_window'])
      assert.deepEqual(await call(driver, command, { path: '/' }), { err: 'NOT_ALLOWED' }, command);
    assert.deepEqual(await call(driver, 'path_exists', { path: '/' }), { err: 'NOT_ALLOWED' });

    await switchToWindow(driver, 'main');
    assert.deepEqual(await call(driver, 'print_take_document'), { err: 'NOT_ALLOWED' });
  } finally {
    await stop();
  }
});
