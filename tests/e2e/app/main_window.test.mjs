import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshHome, launch, inPage, waitFor } from '../harness.mjs';

test('the main window opens at its size with its page, and its commands answer', async () => {
  const { driver, stop } = await launch();
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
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

// The page paints its splash first and loads its module after that frame; a
// window restored hidden paints no frames and must start its page all the same.
test('a main window restored hidden still starts its page', async () => {
  const home = freshHome();
  try {
    const appData = join(home.env.XDG_DATA_HOME, 'com.quillbox.app');
    mkdirSync(appData);
    writeFileSync(join(appData, 'window-state-main.json'), JSON.stringify({ width: 900, height: 640, visible: false }));
    const { driver, stop } = await launch({ home });
    try {
      await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
      assert.equal(await driver.executeScript('return document.visibilityState'), 'hidden');
      const started = () =>
        driver.executeScript(
          "return document.getElementById('boot-splash') === null && document.getElementById('app').childElementCount > 0",
        );
      await waitFor(driver, started, 'the page has started');
    } finally {
      await stop();
    }
  } finally {
    home.remove();
  }
});
