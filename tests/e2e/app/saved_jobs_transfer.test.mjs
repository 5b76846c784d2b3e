import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { inPage, invokeIn, launch, waitFor } from '../harness.mjs';
import { startScriptedMain } from './scripted-main.mjs';
import { click, element, snap, startIn, startKeyring, type, waitForText } from './wizard-flow.mjs';

const root = '#scripted-root';
const BUNDLE_PASSWORD = 'bundle-password-1';

/** Starts the page on scripted file dialogs and opens its settings panel. */
async function settingsWithDialogs(driver, dialogs) {
  assert.deepEqual(await inPage(driver, startScriptedMain, { dialogs }), { ok: true });
  await element(driver, `${root} .welcome-screen`);
  await click(driver, `${root} .header-actions [data-panel="settings"]`);
  await element(driver, `${root} .settings-panel`);
}

test('saved jobs exported from the settings are imported into a fresh home with their passwords', async () => {
  const stopKeyring = await startKeyring();
  const work = mkdtempSync(join(tmpdir(), 'qb-transfer-'));
  const bundlePath = join(work, 'jobs.quillbox');
  const id = 'profile_1700000000000_abcdef';
  const job = {
    id, name: 'Weekly demo backup', createdAt: '2026-12-01T10:00:00Z', updatedAt: '2026-12-01T10:00:00Z', jobType: 'backup',
    sourceProvider: 'generic', destinationProvider: 'generic',
    sourceAccount: { email: 'demo@demo.test', imapHost: '127.0.0.1', imapPort: 993, encryption: 'SSL/TLS', username: 'demo', authMethod: 'password' },
    destinationAccount: { email: '', imapHost: '', imapPort: 993, encryption: 'SSL/TLS', username: '', authMethod: 'password' },
    localDestination: { folderPath: '/tmp', format: 'eml', packaging: 'none' }, jobOptions: {}, optionsVersion: 2, credentialsSaved: true,
  };
  try {
    const first = await launch();
    try {
      await startIn(first.driver, 'en');
      const stored = await inPage(first.driver, async (record) => {
        await window.__QUILLBOX__.invoke('store_credential', { profileId: record.id, key: 'source', password: 'demo-password', masterPassword: null });
        await window.__QUILLBOX__.invoke('db_save_profile', { id: record.id, name: record.name, dataJson: JSON.stringify(record) });
      }, job);
      assert.equal(stored.err, undefined);
      await settingsWithDialogs(first.driver, { 'dialog|save': [bundlePath] });
      await element(first.driver, `${root} [data-section="about"] img`);
      await snap(first.driver, 'en-45-settings-panel');
      await first.driver.executeScript(`document.querySelector('${root} [data-section="about"]').scrollIntoView()`);
      await snap(first.driver, 'en-46-settings-about');
      await click(first.driver, `${root} [data-action="export-jobs"]`);
      await type(first.driver, `${root} [data-field="bundle-password"]`, 'short');
      assert.equal(await first.driver.executeScript(`return document.querySelector('${root} [data-action="export-confirm"]').disabled`), true);
      await type(first.driver, `${root} [data-field="bundle-password"]`, BUNDLE_PASSWORD);
      await snap(first.driver, 'en-44-export-saved-jobs');
      await click(first.driver, `${root} [data-action="export-confirm"]`);
      await waitForText(first.driver, `${root} [data-field="transfer-note"]`, text('settings.exportedSuccess', 'en'));
      // The dialog closes by itself after a success.
      await waitFor(first.driver, async () => !(await first.driver.executeScript(`return Boolean(document.querySelector('${root} [data-dialog="jobs-export"]'))`)), 'the export dialog closes');
      const bundle = await first.driver.executeScript('return window.__scripted.written[arguments[0]]', bundlePath);
      assert.ok(bundle && !bundle.includes('demo-password') && !bundle.includes('Weekly demo backup'));
      writeFileSync(bundlePath, bundle);
    } finally {
      await first.stop();
    }

    const second = await launch();
    try {
      await startIn(second.driver, 'en');
      assert.deepEqual(await invokeIn(second.driver, 'db_load_profiles'), { ok: [] });
      await settingsWithDialogs(second.driver, { 'dialog|open': [bundlePath, bundlePath] });
      await click(second.driver, `${root} [data-action="import-jobs"]`);
      await type(second.driver, `${root} [data-field="bundle-password"]`, 'not-the-password');
      await click(second.driver, `${root} [data-action="import-confirm"]`);
      await waitForText(second.driver, `${root} [data-field="transfer-note"]`, text('settings.wrongPassword', 'en'));
      await type(second.driver, `${root} [data-field="bundle-password"]`, BUNDLE_PASSWORD);
      await click(second.driver, `${root} [data-action="import-confirm"]`);
      await waitForText(second.driver, `${root} [data-field="transfer-note"]`, text('settings.importedSuccess', 'en'));
      const rows = await invokeIn(second.driver, 'db_load_profiles');
      assert.deepEqual(rows.ok.map((row) => row.id), [id]);
      assert.equal(JSON.parse(rows.ok[0].data).name, 'Weekly demo backup');
      assert.deepEqual(await invokeIn(second.driver, 'load_credential', { profileId: id, key: 'source', masterPassword: null }), { ok: 'demo-password' });

      // The jobs panel lists it with its stored password.
      await click(second.driver, `${root} .header-actions [data-panel="jobs"]`);
      await element(second.driver, `${root} [data-saved-job="${id}"]`);
      await waitForText(second.driver, `${root} [data-saved-job="${id}"]`, text('jobs.credentials', 'en'));
    } finally {
      await second.stop();
    }
  } finally {
    stopKeyring();
    rmSync(work, { recursive: true, force: true });
  }
});
