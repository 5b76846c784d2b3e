import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { WAIT_LIMIT_MS, fakeOpener, invokeIn, launch, switchToWindow } from '../harness.mjs';
import {
  click, element, enterDemoAccount, scriptedBackup, snap, startDemoServer, startIn, textOf, type, waitForText,
} from './wizard-flow.mjs';

// What a newcomer meets on the way: the start screen's saved-job link, a
// server whose certificate cannot be verified, an archive opened from the
// finished step after its plain folder was deleted, and the download limits
// under "Advanced" set for a backup.

const demo = startDemoServer(20);
test.after(() => demo.stop());

const root = '#scripted-root';
const PASSWORD = 'archive-password-1';

/** True once the element lies wholly inside the visible part of the step. */
const inView = (driver, selector) =>
  driver.executeScript(
    `const e = document.querySelector(arguments[0]);
     if (!e) return false;
     const area = document.querySelector('.app-main').getBoundingClientRect();
     const box = e.getBoundingClientRect();
     return box.top >= area.top && box.bottom <= area.bottom;`,
    selector,
  );

/** Folders of `dir` that hold a file ending in ".eml" somewhere below them. */
const foldersWithMail = (dir) =>
  readdirSync(dir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .filter((name) => readdirSync(join(dir, name), { recursive: true }).some((file) => String(file).endsWith('.eml')));

test('“Open a saved job” on the start screen opens the jobs panel', async () => {
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-action="open-saved-job"]');
    await element(driver, '.side-panel[data-panel-name="jobs"]');
    await waitForText(driver, '.side-panel[data-panel-name="jobs"]', text('jobs.noSavedJobs', 'en'));
  } finally {
    await stop();
  }
});

test('the German quit question keeps its buttons on one line', async () => {
  const { driver, app, stop } = await launch();
  try {
    await startIn(driver, 'de');
    await click(driver, '[data-job-type="backup"]');
    await click(driver, '[data-action="skip"]');
    await type(driver, '[data-field="imapHost"]', '127.0.0.1');
    // With unsaved work reported, a quit request is asked about.
    assert.deepEqual(await invokeIn(driver, 'set_unsaved_job', { unsaved: true }), { ok: null });
    process.kill(app.pid, 'SIGTERM');
    await element(driver, '[data-dialog="quit"][data-form="save"]');
    const tops = await driver.executeScript(
      'return [...document.querySelectorAll(\'[data-dialog="quit"] .dialog-buttons button\')].map((b) => Math.round(b.getBoundingClientRect().top))',
    );
    assert.ok(tops.length >= 2, String(tops));
    assert.equal(new Set(tops).size, 1, `button tops ${tops}`);
    await snap(driver, 'de-46-quit-unsaved');
  } finally {
    await stop();
  }
});

test('a self-signed certificate names the box that turns the check off, and the test result is scrolled into view', async () => {
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="backup"]');
    await enterDemoAccount(driver, demo.server);
    // The demo server's certificate is self-signed: untick the exception again.
    await click(driver, '[data-field="skipCertCheck"]');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"skipCertCheck\\"]").checked'), false);
    await driver.executeScript('document.querySelector(".app-main").scrollTop = 0');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="failed"]');
    const failure = await textOf(driver, '[data-result="failed"] .failure-text');
    assert.ok(failure.includes(`“${text('account.skipCertCheck', 'en')}”`), failure);
    await driver.wait(() => inView(driver, '[data-result="failed"]'), WAIT_LIMIT_MS, 'the test result is scrolled into view');
    await snap(driver, 'en-17-source-self-signed', { scroll: true });

    await click(driver, '[data-field="skipCertCheck"]');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
    await driver.wait(() => inView(driver, '[data-result="ok"]'), WAIT_LIMIT_MS, 'the good result is scrolled into view');
  } finally {
    await stop();
  }
});

test('after the plain folder is deleted the finished step shows what exists, and the archive opens in the explorer with its password and its recovery code', async () => {
  const opener = fakeOpener();
  const { driver, stop } = await launch({ env: opener.env });
  const target = mkdtempSync(join(tmpdir(), 'qb-newcomer-'));
  try {
    await startIn(driver, 'en');
    const { output } = await scriptedBackup(driver, demo.server, target, {
      packaging: 'encrypted',
      realJob: true,
      beforeStart: async () => {
        if (!(await driver.executeScript(`return document.querySelector('${root} [data-option="recoveryCode"]').checked`))) {
          await click(driver, `${root} [data-option="recoveryCode"]`);
        }
      },
    });
    const vault = `${output}.qbvault`;
    await element(driver, `${root} .finished-step`);
    await element(driver, `${root} [data-dialog="archive-password"]`);
    // Waiting for the password is no problem of the check.
    await waitForText(driver, `${root} [data-phase-item="verify"]`, text('finished.dataVerified', 'en'));
    await snap(driver, 'en-44-archive-password', { scroll: true });
    await type(driver, `${root} [data-field="archive-password"]`, PASSWORD);
    await type(driver, `${root} [data-field="archive-password-confirm"]`, PASSWORD);
    await click(driver, `${root} [data-action="encrypt"]`);
    await element(driver, `${root} [data-field="vault-check"][data-ok="true"]`);
    const code = await textOf(driver, `${root} [data-field="recovery-code"]`);
    await element(driver, `${root} [data-field="report-path"]`);
    const reportInFolder = await textOf(driver, `${root} [data-field="report-path"]`);
    assert.ok(reportInFolder.includes(output), reportInFolder);

    await click(driver, `${root} [data-action="delete-plain"]`);
    await click(driver, `${root} [data-action="delete-plain-confirm"]`);
    await driver.wait(async () => !existsSync(output), WAIT_LIMIT_MS, 'the plain folder is deleted');
    // The report was kept beside the archive; the step names it and the archive, never the deleted folder.
    await driver.wait(async () => !((await textOf(driver, `${root} [data-field="report-path"]`)) ?? '').includes(output + '/'), WAIT_LIMIT_MS);
    const kept = readdirSync(target).filter((name) => name.startsWith('Verification-report-') && name.endsWith('.txt'));
    assert.equal(kept.length, 1, `beside the archive: ${readdirSync(target).join(', ')}; the report was ${reportInFolder}`);
    const keptPath = join(target, kept[0]);
    assert.equal(await textOf(driver, `${root} [data-field="report-path"]`), `${text('verify.reportFile', 'en')}: ${keptPath}`);
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-field="output-folder"]')`), null);
    assert.equal(await textOf(driver, `${root} [data-table="summary"] [data-row="destination"] td`), vault);
    const shown = await driver.executeScript(`return document.querySelector('${root} .finished-step').textContent`);
    assert.equal(shown.includes(`${output}/`) || shown.includes(`${output} `), false);
    await snap(driver, 'en-45-finished-plain-deleted', { scroll: true });
    await click(driver, `${root} [data-action="show-report"]`);
    await driver.wait(() => opener.opened().includes(keptPath), WAIT_LIMIT_MS, 'the kept report is opened');

    // Open & Search: the explorer may unpack the archive, first with its password …
    await click(driver, `${root} [data-action="open-explorer"]`);
    await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, WAIT_LIMIT_MS, 'the explorer window opens');
    await switchToWindow(driver, 'explorer');
    await element(driver, '#explorer-vault-dialog');
    await type(driver, '#vault-password', PASSWORD);
    await click(driver, '#vault-decrypt');
    await driver.wait(async () => !(await driver.executeScript('return Boolean(document.querySelector("#explorer-vault-dialog"))')), WAIT_LIMIT_MS,
      `the archive is unpacked (${await textOf(driver, '.dialog-error')})`);
    assert.equal(foldersWithMail(target).length, 1, readdirSync(target).join(', '));

    // … then, opened again from the finished step, with its recovery code.
    await switchToWindow(driver, 'main');
    await click(driver, `${root} [data-action="open-explorer"]`);
    await switchToWindow(driver, 'explorer');
    await element(driver, '#explorer-vault-dialog');
    await click(driver, '[data-action="recovery-forgot"]');
    await type(driver, '[data-field="recovery-code"]', code);
    await click(driver, '[data-action="recovery-use"]');
    await driver.wait(() => driver.executeScript('return document.querySelector("#vault-password").value !== ""'), WAIT_LIMIT_MS,
      'the recovery code gives the password back');
    await click(driver, '#vault-decrypt');
    await driver.wait(async () => !(await driver.executeScript('return Boolean(document.querySelector("#explorer-vault-dialog"))')), WAIT_LIMIT_MS,
      'the archive is unpacked again');
    assert.equal(foldersWithMail(target).length, 2, readdirSync(target).join(', '));
  } finally {
    await stop();
    opener.remove();
    rmSync(target, { recursive: true, force: true });
  }
});

test('the e-mails-per-second limit under “Advanced” holds for a backup', async () => {
  const perSecond = 2;
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-newcomer-'));
  try {
    await startIn(driver, 'en');
    let started = 0;
    const { output } = await scriptedBackup(driver, demo.server, target, {
      realJob: true,
      beforeStart: async () => {
        await click(driver, `${root} details.advanced summary`);
        await type(driver, `${root} [data-option="maxMessagesPerSecond"]`, String(perSecond));
        // The field takes its value when it loses the focus, as it does when the user moves on.
        await driver.executeScript('document.activeElement.blur()');
        started = Date.now();
      },
    });
    await element(driver, `${root} .finished-step`);
    const seconds = (Date.now() - started) / 1000;
    const saved = readdirSync(output, { recursive: true }).filter((file) => String(file).endsWith('.eml')).length;
    // Enough of them that the limit, not the start, decides the time.
    assert.ok(saved >= 4 * perSecond, `${saved} e-mails saved`);
    // A full second's worth may go at once; every message after that waits its turn.
    const least = (saved - perSecond) / perSecond;
    assert.ok(seconds >= least, `${saved} e-mails at ${perSecond} a second took ${seconds} s, at least ${least} s expected`);
  } finally {
    await stop();
    rmSync(target, { recursive: true, force: true });
  }
});
