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

test('raw bodies and byte answers cross unchanged, and native events reach the page', async () => {
  const { driver, stop } = await launch();
  try {
    await driver.wait(async () => (await driver.getTitle()) === 'Quillbox', 20000);
    const echoed = await inPage(driver, async () => {
      const bytes = new Uint8Array(5 * 1024 * 1024).map((_, i) => (i * 7) & 0xff);
      const answer = new Uint8Array(await window.__QUILLBOX__.invoke('echo', bytes, { headers: { name: 'a.bin' } }));
      return answer.length === bytes.length && answer.every((b, i) => b === bytes[i]);
    });
    assert.deepEqual(echoed, { ok: true });
    const event = await inPage(driver, async () => {
      const heard = new Promise((resolve) => window.__QUILLBOX__.listen('e2e-event', (e) => resolve(e.payload)));
      await window.__QUILLBOX__.invoke('emit_to_main', { quote: '"\u2028' });
      return heard;
    });
    assert.deepEqual(event, { ok: { quote: '"\u2028' } });
  } finally {
    await stop();
  }
});
