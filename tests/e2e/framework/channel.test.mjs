import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage } from '../harness.mjs';

test('the main window opens with its page, and a command call gets its answer', async () => {
  const { driver, stop } = await launch();
  try {
    await driver.wait(async () => (await driver.getTitle()) === 'Quillbox', 20000);
    const label = await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label');
    assert.equal(label, 'main');
    const answer = await inPage(driver, async () => window.__QUILLBOX__.invoke('echo', { text: 'hello', n: 3 }));
    assert.deepEqual(answer, { ok: { text: 'hello', n: 3 } });
    const unknown = await inPage(driver, async () => window.__QUILLBOX__.invoke('nosuch'));
    assert.deepEqual(unknown, { err: 'Command nosuch not found' });
  } finally {
    await stop();
  }
});
