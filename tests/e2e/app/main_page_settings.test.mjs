import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, waitFor } from '../harness.mjs';

// selenium-webdriver is a dependency of the pages' package.
const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'ui', 'package.json'));
const { By, until } = require('selenium-webdriver');

const headerButton = (driver, panel) => driver.findElement(By.css(`.header-actions [data-panel="${panel}"]`));

// Read through scripts, not element handles: the page re-renders while
// it starts, and a handle taken a moment earlier may already be stale.
const pageText = (driver, selector) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', selector);
const splashGone = async (driver) => !(await driver.executeScript('return document.querySelector(".splash") !== null'));

async function waitForText(driver, panel, text) {
  const selector = `.header-actions [data-panel="${panel}"]`;
  await waitFor(driver, async () => (await pageText(driver, selector)) === text, `header shows ${text}`);
}

test('the first start asks for the language; choices show at once and survive a reload', async () => {
  const { driver, stop } = await launch();
  try {
    await waitFor(driver, until.elementLocated(By.css('[data-language="de"]')), 'the language choice');
    await waitFor(driver, () => splashGone(driver), 'the splash is gone');
    await driver.findElement(By.css('[data-language="de"]')).click();
    await driver.findElement(By.css('[data-action="first-start-continue"]')).click();
    await waitFor(driver, until.elementLocated(By.css('.header-actions')), 'the header');
    await waitForText(driver, 'help', 'Hilfe');

    await headerButton(driver, 'settings').click();
    const language = await waitFor(driver, until.elementLocated(By.css('select[data-setting="locale"]')), 'the language setting');
    await driver.executeScript(
      'arguments[0].value = "fr"; arguments[0].dispatchEvent(new Event("change", {bubbles: true}))',
      language,
    );
    await driver.executeScript('arguments[0].click()', driver.findElement(By.css('input[data-setting="theme"][value="dark"]')));
    await waitFor(driver, async () => (await pageText(driver, '.panel-header h2')) === 'Réglages', 'the settings in French');
    assert.equal(await driver.executeScript('return document.documentElement.lang'), 'fr');
    assert.ok(await driver.executeScript('return document.documentElement.classList.contains("dark")'));

    await driver.navigate().refresh();
    await waitFor(driver, until.elementLocated(By.css('.header-actions')), 'the header');
    await waitFor(driver, () => splashGone(driver), 'the splash is gone');
    await waitForText(driver, 'help', 'Aide');
    assert.equal((await driver.findElements(By.css('[data-language]'))).length, 0);
    assert.ok(await driver.executeScript('return document.documentElement.classList.contains("dark")'));
    const stored = await driver.executeScript('return JSON.parse(localStorage.getItem("quillbox_settings"))');
    assert.equal(stored.locale, 'fr');
    assert.equal(stored.theme, 'dark');
    assert.equal(stored.firstLaunchDone, true);
  } finally {
    await stop();
  }
});
