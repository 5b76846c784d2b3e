import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage } from '../harness.mjs';

test('the main window opens at its size with its page, and its commands answer', async () => {
  const { driver, stop } = await launch();
  try {
    await driver.wait(async () => (await driver.getTitle()) === 'Quillbox', 20000);
    const page = await driver.executeScript(
      'return {label: window.__QUILLBOX__.label, width: window.innerWidth, height: window.innerHeight}',
    );
    assert.deepEqual(page, { label: 'main', width: 900, height: 640 });
    assert.deepEqual(await inPage(driver, async () => window.__QUILLBOX__.invoke('take_opened_files')), { ok: [] });
    assert.deepEqual(await inPage(driver, async () => window.__QUILLBOX__.invoke('nosuch')), {
      err: 'Command nosuch not found',
    });
  } finally {
    await stop();
  }
});
