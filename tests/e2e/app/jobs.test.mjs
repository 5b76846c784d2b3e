import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { inPage, launch, waitFor } from '../harness.mjs';
import {
  click, element, enterDemoAccount, scriptedBackup, snap, startDemoServer, startIn, startKeyring, textOf, type, waitForText,
} from './wizard-flow.mjs';

const demo = startDemoServer();
test.after(() => demo.stop());

/** Opens the jobs panel on one of its tabs. */
async function openJobs(driver, tab) {
  await click(driver, '.header-actions [data-panel="jobs"]');
  await click(driver, `.jobs-panel [data-tab="${tab}"]`);
}

/** Closes the topmost panel. */
async function closePanel(driver) {
  await driver.executeScript('document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", bubbles: true}))');
  await waitFor(driver, async () => !(await driver.executeScript('return Boolean(document.querySelector(".panel-layer"))')), 'the panel closes');
}

test('the jobs panel lists the stored history with its status, and deletes an entry', async () => {
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    await openJobs(driver, 'saved');
    await element(driver, '[data-empty="saved"]');
    await snap(driver, 'en-30-jobs-saved-empty');
    await click(driver, '.jobs-panel [data-tab="history"]');
    await element(driver, '[data-empty="history"]');

    // Two runs as the finished step stores them; one name holds markup, which stays text.
    const report = { jobType: 'backup', startTime: '2026-12-01T10:00:00Z', endTime: '2026-12-01T10:02:00Z', sourceEmail: 'demo@demo.test',
      sourceProvider: '127.0.0.1', destinationEmail: '', destinationProvider: '/tmp/out', estimatedSizeBytes: 123456, foldersProcessed: 3,
      foldersSelected: [], messagesCopied: 60, warnings: [], errors: [], sourceMailboxUnmodified: true, logFilePath: 'logs/job.log',
      appVersion: '1', isIncremental: false, packaging: 'none' };
    const entries = [
      { id: 'hist_1_aaaaaa', date: '2026-12-01T10:02:00Z', jobType: 'backup', sourceEmail: 'demo@demo.test', status: 'completed',
        messageCount: 60, folderCount: 3, transferredBytes: 123456, reportJson: JSON.stringify(report) },
      { id: 'hist_2_bbbbbb', date: '2026-12-02T09:00:00Z', jobType: 'migration', sourceEmail: '<b>bold</b>@demo.test', status: 'cancelled',
        messageCount: 4, folderCount: 1, transferredBytes: 0, reportJson: '' },
    ];
    for (const entry of entries) {
      const saved = await inPage(driver, async (json) => window.__QUILLBOX__.invoke('db_save_history', { entryJson: json }), JSON.stringify(entry));
      assert.equal(saved.err, undefined);
    }
    await click(driver, '.jobs-panel [data-tab="saved"]');
    await click(driver, '.jobs-panel [data-tab="history"]');
    await waitFor(driver, () => driver.executeScript('return document.querySelectorAll("[data-history]").length === 2'), 'both rows');
    assert.deepEqual(
      await driver.executeScript('return [...document.querySelectorAll("[data-history]")].map((row) => row.dataset.history)'),
      ['hist_2_bbbbbb', 'hist_1_aaaaaa'],
    );
    assert.equal(await textOf(driver, '[data-history="hist_2_bbbbbb"] [data-field="history-source"]'), '<b>bold</b>@demo.test');
    assert.equal(await textOf(driver, '[data-history="hist_2_bbbbbb"] [data-field="history-status"]'), text('jobs.cancelled', 'en'));
    await click(driver, '[data-history="hist_1_aaaaaa"] .job-row');
    await element(driver, '[data-history="hist_1_aaaaaa"] [data-action="history-report"]');
    await snap(driver, 'en-31-jobs-history');

    await click(driver, '[data-history="hist_2_bbbbbb"] .job-row');
    assert.equal(await driver.executeScript('return Boolean(document.querySelector("[data-history=\\"hist_2_bbbbbb\\"] [data-action=\\"history-report\\"]"))'), false);
    await click(driver, '[data-history="hist_2_bbbbbb"] [data-action="delete-history"]');
    await click(driver, '[data-history="hist_2_bbbbbb"] [data-action="confirm-delete"]');
    await waitFor(
      driver,
      () => driver.executeScript('return document.querySelectorAll("[data-history]").length === 1'),
      'the entry is gone',
    );
    const rows = await inPage(driver, async () => window.__QUILLBOX__.invoke('db_load_history'));
    assert.deepEqual(rows.ok.map((row) => row.id), ['hist_1_aaaaaa']);
    await closePanel(driver);
  } finally {
    await stop();
  }
});

test('a backup of the demo mailbox runs to the finished step with its check, and the history lists it', async (t) => {
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-jobs-target-'));
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="backup"]');
    await enterDemoAccount(driver, demo.server);
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
    await click(driver, '[data-action="next"]');
    await element(driver, '.local-destination-step');
    await type(driver, '[data-field="folder"]', target);
    await click(driver, '[data-action="next"]');
    await element(driver, '.check-step');
    await waitFor(
      driver,
      () => driver.executeScript('return Boolean(document.querySelector(".check-step [data-action=\\"choose-folders\\"], [data-result=\\"check-failed\\"]"))'),
      'the check answers',
    );
    const failure = await textOf(driver, '[data-result="check-failed"]');
    if (failure?.includes('not available')) {
      t.diagnostic('the mailbox check is not available in this build; the job cannot start');
      return;
    }
    await click(driver, '[data-action="choose-folders"]');
    await element(driver, '.options-step [data-table="folder-tree"]');
    await click(driver, '[data-action="start"]');

    await element(driver, '.running-step');
    await snap(driver, 'en-20-running');
    await element(driver, '.finished-step');
    await element(driver, '.finished-step[data-phase="done"]');
    await element(driver, '[data-panel="verification"]');
    assert.equal(await driver.executeScript('return document.querySelector("[data-panel=\\"verification\\"]").dataset.status'), 'complete');
    await waitForText(driver, '[data-field="verify-headline"]', 'emails are in the copy');
    assert.equal(await textOf(driver, '[data-field="finished-title"]'), text('finished.success', 'en'));
    assert.equal(
      await driver.executeScript('return [...document.querySelectorAll("[data-check]")].every((item) => item.dataset.status === "pass")'),
      true,
    );
    await snap(driver, 'en-21-finished', { scroll: true });
    const written = readdirSync(target);
    assert.equal(written.length, 1);
    assert.ok(existsSync(join(target, written[0])));

    await openJobs(driver, 'history');
    await element(driver, '[data-list="history"] [data-status="completed"]');
    assert.equal(await textOf(driver, '[data-field="history-source"]'), 'demo@demo.test');
    await snap(driver, 'en-22-history-after-backup');
  } finally {
    await stop();
    rmSync(target, { recursive: true, force: true });
  }
});

test('a saved job is loaded with its password from the credential vault and reaches the demo mailbox', async () => {
  const stopKeyring = await startKeyring();
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    const id = 'profile_1700000000000_abcdef';
    const job = {
      id, name: 'Weekly demo backup', createdAt: '2026-12-01T10:00:00Z', updatedAt: new Date().toISOString(), jobType: 'backup',
      sourceProvider: 'generic', destinationProvider: 'generic',
      sourceAccount: { email: 'demo@demo.test', imapHost: '127.0.0.1', imapPort: demo.server.imaps_port, encryption: 'SSL/TLS',
        username: 'demo', authMethod: 'password', skipCertCheck: true },
      destinationAccount: { email: '', imapHost: '', imapPort: 993, encryption: 'SSL/TLS', username: '', authMethod: 'password' },
      localDestination: { folderPath: '/tmp', format: 'eml', packaging: 'none' }, jobOptions: {}, optionsVersion: 2, credentialsSaved: true,
    };
    const stored = await inPage(driver, async (profile, json) => {
      await window.__QUILLBOX__.invoke('store_credential', { profileId: profile, key: 'source', password: 'demo-password', masterPassword: null });
      await window.__QUILLBOX__.invoke('db_save_profile', { id: profile, name: 'Weekly demo backup', dataJson: json });
    }, id, JSON.stringify(job));
    assert.equal(stored.err, undefined);

    await openJobs(driver, 'saved');
    await element(driver, `[data-saved-job="${id}"]`);
    await waitForText(driver, `[data-saved-job="${id}"]`, text('jobs.credentials', 'en'));
    await snap(driver, 'en-32-jobs-saved');
    await click(driver, `[data-saved-job="${id}"] [data-action="load-saved"]`);
    await element(driver, '.account-step .account-form');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"password\\"]").value'), 'demo-password');
    assert.equal(await driver.executeScript('return document.querySelector("[data-field=\\"imapHost\\"]").value'), '127.0.0.1');
    await click(driver, '[data-action="test-connection"]');
    await element(driver, '[data-result="ok"]');
  } finally {
    await stop();
    stopKeyring();
  }
});

test('the running step shows the scripted progress and folders, and the finished step its sequence, check and summary', async () => {
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-jobs-scripted-'));
  try {
    await startIn(driver, 'en');
    const { output, root } = await scriptedBackup(driver, demo.server, target);

    await element(driver, `${root} .running-step [data-word="preparing"]`);
    await snap(driver, 'en-20-running-preparing');
    await waitForText(driver, `${root} [data-field="current-folder"]`, 'Now: Entwürfe (folder 2 of 2)');
    assert.match(await textOf(driver, `${root} [data-field="percent"]`), /^83 % — 33 of 40 emails$/);
    await click(driver, `${root} .run-folders summary`);
    assert.deepEqual(
      await driver.executeScript('return [...document.querySelectorAll("#scripted-root [data-list=\\"folders\\"] li")].map((li) => li.dataset.folder)'),
      ['INBOX', 'Entwürfe'],
    );
    await snap(driver, 'en-21-running');

    await element(driver, `${root} .finished-step[data-phase="done"]`);
    assert.equal(await textOf(driver, `${root} [data-field="finished-title"]`), text('finished.success', 'en'));
    await waitForText(driver, `${root} [data-field="verify-headline"]`, 'All 40 emails are in the copy.');
    assert.deepEqual(
      await driver.executeScript('return [...document.querySelectorAll("#scripted-root [data-check]")].map((i) => `${i.dataset.check}:${i.dataset.status}`)'),
      ['job-completed:pass', 'completeness:pass', 'checksums:pass', 'no-errors:pass', 'source-safe:pass'],
    );
    assert.equal(await textOf(driver, `${root} [data-row="messages"] td`), '40');
    assert.equal(await textOf(driver, `${root} [data-row="destination"] td`), output);
    await snap(driver, 'en-22-finished', { scroll: true });
    const calls = await driver.executeScript('return window.__scripted.calls');
    assert.ok(calls.includes('save_run_log') && calls.includes('db_save_history'));
    const history = await inPage(driver, async () => window.__QUILLBOX__.invoke('db_load_history'));
    assert.equal(history.ok.length, 1);
    const entry = JSON.parse(history.ok[0].data);
    assert.equal(entry.status, 'completed');
    assert.equal(entry.messageCount, 40);
    assert.equal(JSON.parse(entry.reportJson).destinationProvider, output);
  } finally {
    await stop();
    rmSync(target, { recursive: true, force: true });
  }
});

test('a ZIP of the finished backup: an existing file asks first, and "Create with date" makes a second one', async () => {
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-jobs-zip-'));
  try {
    await startIn(driver, 'en');
    const output = join(target, 'backup-demo@demo.test-eml');
    mkdirSync(join(output, 'INBOX'), { recursive: true });
    writeFileSync(join(output, 'INBOX', '1.eml'), 'Subject: kept\r\n\r\nbody\r\n');
    writeFileSync(`${output}.zip`, 'an older archive');
    const { root } = await scriptedBackup(driver, demo.server, target, { packaging: 'zip', steps: true });
    await element(driver, `${root} [data-dialog="exists"]`);
    await snap(driver, 'en-23-finished-zip-exists');
    await click(driver, `${root} [data-action="keep-both"]`);
    await element(driver, `${root} .finished-step[data-phase="done"]`);
    const now = new Date();
    const day = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    const made = `${output}-${day}.zip`;
    assert.equal(await textOf(driver, `${root} [data-field="archive-path"]`), made);
    assert.match(execFileSync('unzip', ['-l', made], { encoding: 'utf8' }), /INBOX\/1\.eml/);
    assert.equal(readFileSync(`${output}.zip`, 'utf8'), 'an older archive');
  } finally {
    await stop();
    rmSync(target, { recursive: true, force: true });
  }
});
