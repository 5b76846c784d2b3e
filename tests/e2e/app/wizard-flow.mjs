// Helpers of the wizard's end-to-end tests: the demo mail server, driving the
// steps through the page, and screenshots of each step in both themes.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// selenium-webdriver is a dependency of the pages' package.
const require = createRequire(join(repo, 'ui', 'package.json'));
const { By, Key, until } = require('selenium-webdriver');
export { By, Key, until };

/** Where the screenshots of the wizard's steps are written (see README). */
export const SCREENSHOT_DIR = process.env.QB_SCREENSHOT_DIR || join(repo, 'build', 'screenshots', 'wizard');

/**
 * Starts the demo mail server in a folder of its own; `stop` ends it.
 * @returns {{server: Record<string, any>, stop: () => void}}
 */
export function startDemoServer(messages = 60) {
  const root = mkdtempSync(join(tmpdir(), 'qb-wizard-mail-'));
  const env = { ...process.env, QB_DEMO_DIR: root };
  execFileSync(join(repo, 'scripts', 'demo-mail-server'), [String(messages)], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const server = JSON.parse(readFileSync(join(root, 'server.json'), 'utf8'));
  const stop = () => {
    try {
      execFileSync(join(repo, 'scripts', 'demo-mail-server'), ['stop'], { env, stdio: 'ignore' });
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  };
  return { server, stop };
}

/** The text of the first element matching a selector, read through a script. */
export const textOf = (driver, selector) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null', selector);

/** Waits for an element and returns it. */
export async function element(driver, selector, timeout = 10000) {
  return driver.wait(until.elementLocated(By.css(selector)), timeout, `waiting for ${selector}`);
}

/** Clicks an element found by a script, so that a re-render cannot leave a stale handle. */
export async function click(driver, selector, timeout = 10000) {
  await driver.wait(
    () => driver.executeScript('const e = document.querySelector(arguments[0]); return Boolean(e && !e.disabled)', selector),
    timeout,
    `waiting for an enabled ${selector}`,
  );
  await driver.executeScript('document.querySelector(arguments[0]).click()', selector);
}

/** Replaces an input's text by typing it, as a user would. */
export async function type(driver, selector, text) {
  const input = await element(driver, selector);
  await driver.executeScript(
    'arguments[0].focus(); arguments[0].value = ""; arguments[0].dispatchEvent(new Event("input", {bubbles: true}))',
    input,
  );
  await input.sendKeys(text);
}

/** Chooses a value of a select element. */
export async function choose(driver, selector, value) {
  const select = await element(driver, selector);
  await driver.executeScript(
    'arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event("change", {bubbles: true}))',
    select,
    value,
  );
}

/** Waits until the element's text contains `text`. */
export async function waitForText(driver, selector, text, timeout = 15000) {
  await driver.wait(async () => ((await textOf(driver, selector)) ?? '').includes(text), timeout, `${selector} shows “${text}”`);
}

/** Answers the first-start language question and waits for the start screen. */
export async function startIn(driver, language) {
  await click(driver, `[data-language="${language}"]`, 20000);
  await click(driver, '[data-action="first-start-continue"]');
  await element(driver, '.welcome-screen');
  await driver.wait(async () => !(await driver.executeScript('return document.querySelector(".splash") !== null')), 5000);
}

/**
 * Writes the window as `<name>-light.png` and `<name>-dark.png`; with
 * `scroll`, also the bottom of the step as `<name>-end-….png`.
 */
export async function snap(driver, name, { scroll = false } = {}) {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const shoot = async (suffix) => {
    for (const theme of ['light', 'dark']) {
      await driver.executeScript('document.documentElement.classList.toggle("dark", arguments[0])', theme === 'dark');
      // Two frames, so the picture shows what the page holds now.
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))');
      writeFileSync(join(SCREENSHOT_DIR, `${name}${suffix}-${theme}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
    }
    await driver.executeScript('document.documentElement.classList.remove("dark")');
  };
  await driver.executeScript('document.activeElement?.blur(); document.querySelector(".app-main").scrollTop = 0');
  await shoot('');
  if (scroll) {
    const long = await driver.executeScript('const m = document.querySelector(".app-main"); return m.scrollHeight > 2.2 * m.clientHeight');
    if (long) {
      await driver.executeScript('const m = document.querySelector(".app-main"); m.scrollTop = (m.scrollHeight - m.clientHeight) / 2');
      await shoot('-middle');
    }
    await driver.executeScript('const m = document.querySelector(".app-main"); m.scrollTop = m.scrollHeight');
    await shoot('-end');
    await driver.executeScript('document.querySelector(".app-main").scrollTop = 0');
  }
}

/**
 * Fills the source step by hand for the demo server's IMAP over TLS and
 * tests the connection.
 */
export async function enterDemoAccount(driver, server, { user = 'demo', password = 'demo-password' } = {}) {
  if (await driver.executeScript('return Boolean(document.querySelector("[data-field=\\"entry-email\\"]"))')) {
    await type(driver, '[data-field="entry-email"]', `${user}@demo.test`);
    await click(driver, '[data-action="skip"]');
  }
  await element(driver, '.account-form');
  await type(driver, '[data-field="email"]', `${user}@demo.test`);
  await type(driver, '[data-field="username"]', user);
  await type(driver, '[data-field="imapHost"]', '127.0.0.1');
  await choose(driver, 'select[data-field="port"]', 'manual');
  await type(driver, 'input[data-field="port"]', String(server.imaps_port));
  await choose(driver, 'select[data-field="encryption"]', 'SSL/TLS');
  await click(driver, '[data-field="skipCertCheck"]');
  await type(driver, '[data-field="password"]', password);
}

/**
 * An unlocked keyring with an empty password on the test's session bus, so
 * the program's credential vault can store and read its device secret.
 * Resolves with its stop function once the secret service answers.
 */
export async function startKeyring() {
  const home = mkdtempSync(join(tmpdir(), 'qb-wizard-keyring-'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') };
  delete env.DISPLAY;
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--replace', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('\n');
  for (let attempt = 0; attempt < 50; attempt++) {
    try {
      execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets',
        'org.freedesktop.DBus.Peer.Ping'], { stdio: 'ignore' });
      break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  return () => {
    daemon.kill();
    rmSync(home, { recursive: true, force: true });
  };
}
