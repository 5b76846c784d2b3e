// The explorer's layout in the real window at three sizes, light and dark,
// with a folder of real files opened through the main window's request:
// the message list and the reading pane fill the window below the toolbars,
// the tall setting makes them 95 % of the window, and the folder selector
// shows the end of a long folder name with the whole name on hover. The
// screenshots are kept to be looked at (build/screenshots/explorer, or
// QB_SCREENSHOT_DIR), as the wizard's are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WAIT_LIMIT_MS, invokeIn, launch, switchToWindow } from '../harness.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const require = createRequire(join(repo, 'ui', 'package.json'));
const { By } = require('selenium-webdriver');
const SCREENSHOT_DIR = process.env.QB_SCREENSHOT_DIR || join(repo, 'build', 'screenshots', 'explorer');
const SIZES = [[900, 665], [1200, 825], [1920, 1080]];

const LONG = 'Archive 2023/Customers/Northwind Traders/Projects/Quarterly reports';

function eml(i, html) {
  const date = new Date(Date.UTC(2024, 2, 1) + i * 7_200_000).toUTCString();
  const head = `From: Sender ${i} <sender${i}@example.com>\r\nTo: Reader <reader@example.org>\r\nSubject: Quarterly report, part ${i}\r\n` +
    `Date: ${date}\r\nMIME-Version: 1.0\r\n`;
  if (!html) return `${head}Content-Type: text/plain; charset=utf-8\r\n\r\nPlain body of message ${i}.\r\n`;
  const paragraphs = Array.from({ length: 12 }, (_, p) => `<p>Paragraph ${p + 1} of the report, with enough words to wrap across the reading pane.</p>`).join('');
  return `${head}Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><h2>Report ${i}</h2>` +
    `<img src="http:/127.0.0.1:9/chart.png" alt="chart">${paragraphs}</body></html>\r\n`;
}

/** Two animation frames, so that what is measured or shot is what the page holds now. */
const settle = (driver) => driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))');

test('the list and the reading pane fill the window; long folder names show their end', async () => {
  const work = mkdtempSync(join(tmpdir(), 'qb-e2e-layout-'));
  const mail = join(work, 'mail');
  for (const [folder, count] of [[`${LONG}/Inbox`, 40], [`${LONG}/Sent`, 3]]) {
    mkdirSync(join(mail, folder), { recursive: true });
    for (let i = 0; i < count; i++) writeFileSync(join(mail, folder, `${i}.eml`), eml(i, i === count - 1));
  }
  const { driver, stop } = await launch({ args: [`--drop=main:${mail}`] });
  try {
    await switchToWindow(driver, 'main');
    const opened = await invokeIn(driver, 'open_explorer_window', { title: 'Mail', request: { kind: 'folder', path: mail } });
    assert.deepEqual(opened, { ok: null });
    await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, WAIT_LIMIT_MS, 'the explorer window');
    await switchToWindow(driver, 'explorer');
    const inbox = `mail/${LONG}/Inbox`;
    await driver.wait(() => driver.executeScript(`const s = document.querySelector('#page #folder-select');
      return Boolean(s && s.options.length === 2 && document.querySelectorAll('#page .msg-row[data-id]').length > 0)`), WAIT_LIMIT_MS, 'the folders');
    await driver.executeScript(`const s = document.querySelector('#page #folder-select');
      s.value = [...s.options].find((o) => o.text.includes('Inbox')).value; s.dispatchEvent(new Event('change', {bubbles: true}));`);
    await driver.wait(() => driver.executeScript("return document.querySelector('#page #count-line')?.textContent.includes('40')"), WAIT_LIMIT_MS, 'the inbox');
    await driver.executeScript("document.querySelector('#page .msg-row[data-id]').click()");
    await driver.wait(() => driver.executeScript("return document.querySelector('#page #blocked-count') !== null"), WAIT_LIMIT_MS, 'the newest message');

    const select = await driver.executeScript(`const s = document.querySelector('#page #folder-select');
      return {shown: s.selectedOptions[0].text, title: s.title}`);
    assert.equal(select.title, inbox);
    assert.match(select.shown, /^….*Quarterly reports\/Inbox · 40$/);

    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    for (const [width, height] of SIZES) {
      await driver.manage().window().setRect({ width, height });
      // The window's size, its frame included, as a user sets it.
      await driver.wait(() => driver.executeScript('return window.outerWidth === arguments[0] && window.outerHeight === arguments[1]', width, height),
        WAIT_LIMIT_MS, `the window at ${width}x${height}`);
      await settle(driver);
      const label = `${width}x${height}`;
      for (const theme of ['light', 'dark']) {
        await driver.executeScript('document.documentElement.classList.toggle("dark", arguments[0])', theme === 'dark');
        await settle(driver);
        writeFileSync(join(SCREENSHOT_DIR, `explorer-${label}-${theme}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
      }
      await driver.executeScript('document.documentElement.classList.remove("dark")');
      const layout = await driver.executeScript(`const main = document.querySelector('#page .explorer-main');
        const viewer = document.querySelector('#page .viewer').getBoundingClientRect();
        return {viewer: viewer.height, page: window.innerHeight, scrolls: main.scrollHeight > main.clientHeight}`);
      assert.ok(Math.abs(layout.viewer - layout.page * 0.7) < 2, `${label}: the viewer is ${layout.viewer} px of ${layout.page}`);
      // The toolbars and the viewer fit a window of usual height without a scroll bar.
      if (height >= 825) assert.equal(layout.scrolls, false, `${label}: the page does not scroll`);
    }

    // All 40 rows on one page: the list scrolls inside the viewer, not the page.
    await driver.executeScript(`const s = document.querySelector('#page #page-size'); s.value = 'all';
      s.dispatchEvent(new Event('change', {bubbles: true}));`);
    await driver.wait(() => driver.executeScript("return document.querySelector('#page .msg-spacer').offsetHeight > window.innerHeight"), WAIT_LIMIT_MS, 'all rows');
    await settle(driver);
    assert.equal(await driver.executeScript("const m = document.querySelector('#page .explorer-main'); return m.scrollHeight > m.clientHeight"), false);

    // Tall: the viewer is 95 % of the window and the toolbars scroll away.
    await driver.findElement(By.css('#page .list-bar .icon-button')).click();
    await settle(driver);
    const tall = await driver.executeScript(`const main = document.querySelector('#page .explorer-main');
      return {viewer: document.querySelector('#page .viewer').getBoundingClientRect().height, height: window.innerHeight,
        scrolls: main.scrollHeight > main.clientHeight}`);
    assert.ok(Math.abs(tall.viewer - tall.height * 0.95) < 2, `tall viewer ${tall.viewer} in ${tall.height}`);
    assert.equal(tall.scrolls, true);
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
});
