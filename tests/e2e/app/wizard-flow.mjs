// Helpers of the wizard's end-to-end tests: the demo mail server, driving the
// steps through the page, and screenshots of each step in both themes.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { eventually, inPage, waitFor } from '../harness.mjs';
import { startScriptedMain } from './scripted-main.mjs';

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
export async function element(driver, selector) {
  return waitFor(driver, until.elementLocated(By.css(selector)), `waiting for ${selector}`);
}

/** Clicks an element found by a script, so that a re-render cannot leave a stale handle. */
export async function click(driver, selector) {
  await waitFor(
    driver,
    () => driver.executeScript('const e = document.querySelector(arguments[0]); return Boolean(e && !e.disabled)', selector),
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
export async function waitForText(driver, selector, text) {
  await waitFor(driver, async () => ((await textOf(driver, selector)) ?? '').includes(text), `${selector} shows “${text}”`);
}

/** Answers the first-start language question and waits for the start screen. */
export async function startIn(driver, language) {
  await click(driver, `[data-language="${language}"]`);
  await click(driver, '[data-action="first-start-continue"]');
  await element(driver, '.welcome-screen');
  await waitFor(driver, async () => !(await driver.executeScript('return document.querySelector(".splash") !== null')), 'the splash is gone');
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
  // Asked of the bus, not of the service: a call to the service's name would
  // start the desktop's own keyring through D-Bus activation if ours were
  // not there yet.
  await eventually(() => {
    if (daemon.exitCode !== null) throw new Error(`gnome-keyring-daemon ended with ${daemon.exitCode}`);
    const owned = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { encoding: 'utf8' });
    return owned.stdout.includes('boolean true');
  }, 'the keyring owns its name on the session bus');
  return () => {
    daemon.kill();
    rmSync(home, { recursive: true, force: true });
  };
}

/**
 * A backup through a second page instance (`packaging`: null, "zip" or
 * "encrypted"); ends on the pressed start button. Its check and job are
 * scripted, unless `realJob` runs the real ones; `dialogs` are the scripted
 * file dialogs' answers, and `beforeStart` runs on the options step.
 */
export async function scriptedBackup(driver, server, target,
  { packaging = null, steps: shorter = false, realJob = false, dialogs = {}, beforeStart = null } = {}) {
  const output = join(target, 'backup-demo@demo.test-eml');
  const check = {
    sourceReachable: true, destinationReachable: true, blockers: [], warnings: [], folderCount: 2, totalMessages: 40,
    sourceMailboxEstimatedBytes: 400000, destinationFreeBytes: 10e9, isIncremental: false, newMessages: 40, outputDir: output,
    folders: ['INBOX', 'Entw&APw-rfe'],
    folderDetails: [{ name: 'INBOX', displayName: 'INBOX', messages: 30, sizeBytes: 300000 },
      { name: 'Entw&APw-rfe', displayName: 'Entwürfe', messages: 10, sizeBytes: 100000 }],
  };
  const base = { currentFolder: '', folderCounter: '', processedMessages: 0, totalMessages: 40, transferredBytes: 0, elapsedSeconds: 1,
    warnings: [], errors: [], logLines: [], debugLog: [], finished: false, verification: null, outputDir: output };
  const lines = ['Folder 1/2: INBOX', 'Folder 2/2: Entw&APw-rfe'];
  const steps = [
    { ...base, currentFolder: 'PREPARING' },
    { ...base, currentFolder: 'PREPARING' },
    ...Array.from({ length: 8 }, (_, i) => ({ ...base, currentFolder: 'INBOX', processedMessages: 3 * (i + 1), transferredBytes: 30000 * (i + 1),
      elapsedSeconds: 2 + i, logLines: lines.slice(0, 1) })),
    ...Array.from({ length: shorter ? 2 : 30 }, () => ({ ...base, currentFolder: 'Entw&APw-rfe', processedMessages: 33, transferredBytes: 330000, elapsedSeconds: 12,
      logLines: lines, warnings: ['A message without a date was saved with the time of the copy.'] })),
    { ...base, processedMessages: 40, transferredBytes: 400000, elapsedSeconds: 14, logLines: lines, finished: true,
      warnings: ['A message without a date was saved with the time of the copy.'],
      verification: { kind: 'local', format: 'eml', status: 'complete', expected: 40, present: 40, missing: 0, newDuringRun: 0,
        goneDuringRun: 0, elsewhere: 0, surplus: 0, hashVerified: 40, hashFailed: 0, hashIssues: [], mboxCounted: 0, toolMissing: null,
        toolErrors: null, note: null, noteDetail: '', folders: [{ name: 'INBOX', destination: '', expected: 30, present: 30, missing: 0,
          surplus: 0, hashFailed: 0, missingItems: [], unchecked: null }, { name: 'Entwürfe', destination: '', expected: 10, present: 10,
          missing: 0, surplus: 0, hashFailed: 0, missingItems: [], unchecked: null }], renumbered: [], reportPath: '', reportText: '' } },
  ];
  const started = await inPage(driver, startScriptedMain, realJob ? { dialogs } : { check, progress: steps, dialogs });
  assert.deepEqual(started, { ok: true });
  const root = '#scripted-root';
  await element(driver, `${root} .welcome-screen`);
  await click(driver, `${root} [data-job-type="backup"]`);
  await element(driver, `${root} .account-step[data-mode="email"]`);
  await enterDemoAccount(driver, server);
  await click(driver, `${root} [data-action="test-connection"]`);
  await element(driver, `${root} [data-result="ok"]`);
  await click(driver, `${root} [data-action="next"]`);
  await type(driver, `${root} [data-field="folder"]`, target);
  if (packaging) await click(driver, `${root} [data-field="packaging-${packaging}"]`);
  await click(driver, `${root} [data-action="next"]`);
  await click(driver, `${root} [data-action="choose-folders"]`);
  await element(driver, `${root} .options-step`);
  await beforeStart?.();
  await click(driver, `${root} [data-action="start"]`);
  return { output, root };
}
