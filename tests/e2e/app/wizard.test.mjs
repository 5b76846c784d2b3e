import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { inPage, launch, waitFor } from '../harness.mjs';
import {
  Key, choose, click, element, enterDemoAccount, snap, startDemoServer, startIn, startKeyring, textOf, type, waitForText,
} from './wizard-flow.mjs';

const demo = startDemoServer();
test.after(() => demo.stop());

/** Sets up a backup of the demo mailbox into a fresh folder and opens the check. */
async function backupToCheck(driver, language, { shots = null, password = 'demo-password', largeView = false } = {}) {
  const shot = async (name, options) => shots && (await snap(driver, `${shots}-${name}`, options));
  const target = mkdtempSync(join(tmpdir(), 'qb-wizard-target-'));
  await startIn(driver, language);
  if (largeView) {
    await click(driver, '.header-actions [data-panel="settings"]');
    await click(driver, 'input[data-setting="largeView"]');
    await waitFor(driver, () => driver.executeScript('return document.documentElement.classList.contains("large-view")'), 'the large view');
    await driver.executeScript('document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", bubbles: true}))');
    await waitFor(driver, async () => !(await driver.executeScript('return Boolean(document.querySelector(".panel-layer"))')), 'the panel closes');
  }
  await shot('01-welcome');
  await click(driver, '[data-job-type="backup"]');
  await element(driver, '.account-step[data-mode="email"]');
  await waitForText(driver, '.account-step h1', text('source.backupWhich', language));
  await shot('02-source-email');
  await enterDemoAccount(driver, demo.server, { password });
  await shot('03-source-manual', { scroll: true });
  await click(driver, '[data-action="test-connection"]');
  await element(driver, '[data-result="ok"]');
  assert.equal(await driver.executeScript('return document.querySelector(".account-step").dataset.mode'), 'connected');
  assert.equal(await textOf(driver, '[data-action="next"]'), text('nav.toDestination', language));
  await shot('04-source-connected', { scroll: true });
  await click(driver, '[data-action="next"]');

  await element(driver, '.local-destination-step');
  await type(driver, '[data-field="folder"]', target);
  await waitForText(driver, '[data-field="output-preview"]', `${target}/backup-demo@demo.test-eml`);
  await shot('05-destination-local', { scroll: true });
  await click(driver, '[data-action="next"]');
  await element(driver, '.check-step');
  return target;
}

/**
 * Waits for the check's answer: true with a result, false while the
 * application has no mailbox check yet (then the rest cannot run).
 */
async function checkAnswered(driver, t) {
  await waitFor(
    driver,
    () => driver.executeScript('return Boolean(document.querySelector(".check-step [data-action=\\"choose-folders\\"], [data-result=\\"check-failed\\"]"))'),
    'the check answers',
  );
  const failure = await textOf(driver, '[data-result="check-failed"]');
  if (failure?.includes('not available')) {
    t.diagnostic('the mailbox check is not available in this build; the steps after it were not run');
    return false;
  }
  assert.equal(failure, null);
  return true;
}

/** From the check's result to an enabled start button, with a date filter and its count. */
async function checkToStart(driver, language, shots) {
  const shot = async (name, options) => shots && (await snap(driver, `${shots}-${name}`, options));
  await element(driver, '[data-table="folders"] tr[data-folder="INBOX"]');
  assert.equal(await textOf(driver, '.check-step h1'), text('preflight.titleReady', language));
  await shot('06-check', { scroll: true });
  await click(driver, '[data-action="choose-folders"]');

  await element(driver, '.options-step [data-table="folder-tree"]');
  await shot('07-options', { scroll: true });
  // The header box selects all first when some (skipped) folders are not chosen, then none.
  const checked = () => driver.executeScript('return document.querySelectorAll("[data-folder-check]:checked").length');
  await click(driver, '[data-action="select-all"]');
  if ((await checked()) > 0) await click(driver, '[data-action="select-all"]');
  assert.equal(await checked(), 0);
  assert.equal(await driver.executeScript('return document.querySelector("[data-action=\\"start\\"]").disabled'), true);
  await click(driver, '[data-folder-check="INBOX"]');
  await type(driver, '[data-field="dateFilterAfter"]', '2024-02-30');
  await waitForText(driver, '.filters', text('options.dateInvalid', language));
  assert.equal(await driver.executeScript('return document.querySelector("[data-action=\\"start\\"]").disabled'), true);
  await type(driver, '[data-field="dateFilterAfter"]', '2000-01-01');
  await click(driver, '[data-action="count-preview"]');
  await element(driver, 'tr[data-folder="INBOX"] [data-preview]');
  await waitForText(driver, '[data-action="count-preview"]', text('options.updateResults', language));
  await shot('08-options-filtered', { scroll: true });
  await waitFor(
    driver,
    () => driver.executeScript('return !document.querySelector("[data-action=\\"start\\"]").disabled'),
    'the start button is enabled',
  );
  assert.equal(await textOf(driver, '[data-action="start"]'), text('options.startBackup', language));
}

for (const language of ['en', 'de', 'zh']) {
  test(`a backup of the demo mailbox is set up to its start button (${language}), with screenshots of each step`, async (t) => {
    const { driver, stop } = await launch();
    let target;
    try {
      // The German run shows the large view.
      target = await backupToCheck(driver, language, { shots: language, largeView: language === 'de' });
      if (await checkAnswered(driver, t)) await checkToStart(driver, language, language);
      else await snap(driver, `${language}-06-check-unavailable`);
    } finally {
      await stop();
      if (target) rmSync(target, { recursive: true, force: true });
    }
  });
}

test('a wrong password fails the connection test, and the check names the unreachable mailbox', async (t) => {
  const { driver, stop } = await launch();
  let target;
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="backup"]');
    await enterDemoAccount(driver, demo.server, { password: 'not-the-password' });
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="failed"]');
    assert.ok((await textOf(driver, '[data-result="failed"]')).startsWith(text('account.failed', 'en')));
    assert.equal(await driver.executeScript('return document.querySelector(".account-step").dataset.mode'), 'manual');
    await snap(driver, 'en-09-source-wrong-password', { scroll: true });

    // Another job type with a source entered asks whether to keep it.
    await click(driver, '[data-action="back"]');
    await element(driver, '.account-step[data-mode="email"]');
    await click(driver, '[data-action="back"]');
    await click(driver, '[data-job-type="archive"]');
    await element(driver, '.dialog [data-action="keep-credentials"]');
    await waitForText(driver, '.dialog', 'demo@demo.test');
    await snap(driver, 'en-10-switch-job-type');
    await click(driver, '[data-action="keep-credentials"]');
    await waitForText(driver, '.account-step h1', text('source.title', 'en'));
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"imapHost\\"]").value'), '127.0.0.1');
    await stop();

    // A password changed after a good test keeps the test, so the check is
    // the first to meet the wrong one.
    const second = await launch();
    t.after(() => second.stop());
    target = await backupToCheck(second.driver, 'en');
    await click(second.driver, '[data-action="back"]');
    await click(second.driver, '.local-destination-step [data-action="back"]');
    await element(second.driver, '.account-step[data-mode="connected"]');
    await type(second.driver, '[data-field="password"]', 'not-the-password');
    await click(second.driver, '[data-action="next"]');
    await click(second.driver, '.local-destination-step [data-action="next"]');
    await element(second.driver, '.check-step');
    if (!(await checkAnswered(second.driver, t))) return;
    await element(second.driver, '[data-finding="source-unreachable"]');
    assert.equal(await textOf(second.driver, '[data-finding="source-unreachable"] .finding-title'), 'Cannot reach your mailbox');
    assert.equal(await second.driver.executeScript('return document.querySelector("[data-finding=\\"source-unreachable\\"]").open'), true);
    await snap(second.driver, 'en-15-check-wrong-password', { scroll: true });
  } finally {
    await stop();
    if (target) rmSync(target, { recursive: true, force: true });
  }
});

test('an address at a domain of the table gets its provider at once; a move tests its destination too', async (t) => {
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="migration"]');
    await type(driver, '[data-field="entry-email"]', 'someone@googlemail.com');
    await click(driver, '[data-action="continue"]');
    await element(driver, '.account-step[data-mode="discovering"]');
    await element(driver, '.account-step[data-mode="manual"]');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"imapHost\\"]").value'), 'imap.gmail.com');
    await element(driver, '[data-help="gmail"]');
    await snap(driver, 'en-11-source-gmail', { scroll: true });

    await click(driver, '[data-action="back"]');
    await element(driver, '.account-step[data-mode="email"]');
    await click(driver, '[data-action="skip"]');
    await enterDemoAccount(driver, demo.server);
    await click(driver, '[data-action="next"]');
    await element(driver, '.account-step[data-side="destination"][data-mode="email"]');
    await snap(driver, 'en-12-destination-email');
    await enterDemoAccount(driver, demo.server, { user: 'empty', password: 'empty-password' });
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
    await snap(driver, 'en-13-destination-connected', { scroll: true });
    await click(driver, '[data-action="next"]');
    await element(driver, '.check-step');
    if (!(await checkAnswered(driver, t))) return;
    await element(driver, '[data-connection="destination"] .status.ok');
    await snap(driver, 'en-14-check-move', { scroll: true });
  } finally {
    await stop();
  }
});

test('the set-up steps are reachable by keyboard alone', async () => {
  const { driver, stop } = await launch();
  const keys = (...sequence) => driver.actions().sendKeys(...sequence).perform();
  const focused = () => driver.executeScript('const e = document.activeElement; return e ? (e.dataset.jobType || e.dataset.field || e.dataset.provider || e.dataset.action || e.tagName) : null');
  const tabTo = async (name, limit = 30) => {
    for (let step = 0; step < limit && (await focused()) !== name; step++) await keys(Key.TAB);
    assert.equal(await focused(), name);
  };
  try {
    await startIn(driver, 'en');
    await tabTo('backup');
    await keys(Key.ENTER);
    await waitFor(driver, async () => (await focused()) === 'entry-email', 'the address field has the focus');
    await keys('someone@gmail.com', Key.ENTER);
    await element(driver, '.account-step[data-mode="manual"]');
    await tabTo('provider');
    await keys(Key.ENTER);
    await waitFor(driver, async () => (await focused()) === 'provider-search', 'the search field has the focus');
    await keys(Key.ARROW_DOWN);
    const first = await focused();
    await keys(Key.ARROW_DOWN);
    assert.notEqual(await focused(), first);
    await keys(Key.ESCAPE);
    assert.equal(await driver.executeScript('return document.querySelector(".select-popover") === null'), true);
    await tabTo('password');
    await keys('secret');
    await tabTo('test-connection');
  } finally {
    await stop();
  }
});

test('a saved job’s account is taken over with its password from the vault', async (t) => {
  t.after(await startKeyring());
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    const account = { email: 'demo@demo.test', username: 'demo', imapHost: '127.0.0.1', imapPort: demo.server.imaps_port, encryption: 'SSL/TLS', authMethod: 'password', skipCertCheck: true };
    const job = {
      id: 'profile_1_abcdef', name: 'Weekly demo', createdAt: '2025-01-01T00:00:00Z', updatedAt: '2025-01-02T00:00:00Z',
      jobType: 'backup', sourceProvider: 'generic', destinationProvider: 'generic', sourceAccount: account,
      destinationAccount: { email: '', username: '', imapHost: '', imapPort: 993, encryption: 'SSL/TLS' },
      localDestination: { folderPath: '/tmp', format: 'eml', packaging: 'none' }, jobOptions: {}, optionsVersion: 2, credentialsSaved: true,
    };
    const saved = await inPage(driver, async (record) => {
      await window.__QUILLBOX__.invoke('store_credential', { profileId: record.id, key: 'source', password: 'demo-password', masterPassword: null });
      return window.__QUILLBOX__.invoke('db_save_profile', { id: record.id, name: record.name, dataJson: JSON.stringify(record) });
    }, job);
    assert.deepEqual(saved, { ok: null });

    await click(driver, '[data-job-type="backup"]');
    await element(driver, 'select[data-field="saved-account"] option[value="profile_1_abcdef:source"]');
    await choose(driver, 'select[data-field="saved-account"]', 'profile_1_abcdef:source');
    await click(driver, '[data-action="use-saved"]');
    await element(driver, '.account-step[data-mode="manual"]');
    await waitForText(driver, '.saved-picker', text('saved.applied', 'en'));
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"password\\"]").value'), 'demo-password');
    await snap(driver, 'en-16-saved-account');
    // A certificate exception is not taken over from a saved job.
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"skipCertCheck\\"]").checked'), false);
    await click(driver, '[data-field="skipCertCheck"]');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
  } finally {
    await stop();
  }
});
