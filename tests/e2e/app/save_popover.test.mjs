import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { invokeIn, launch, waitFor } from '../harness.mjs';
import {
  click, element, enterDemoAccount, Key, scriptedBackup, snap, startDemoServer, startIn, startKeyring, textOf, type, waitForText,
} from './wizard-flow.mjs';

const popover = '[data-popover="save-job"]';
const shown = (driver, selector) => driver.executeScript('return Boolean(document.querySelector(arguments[0]))', selector);

/** Waits until `selector` is gone from the page. */
const gone = (driver, selector) =>
  waitFor(driver, async () => !(await shown(driver, selector)), `${selector} goes away`);

/** Presses a key as the user would, with optional modifiers held. */
async function press(driver, key, ...modifiers) {
  let actions = driver.actions();
  for (const modifier of modifiers) actions = actions.keyDown(modifier);
  actions = actions.sendKeys(key);
  for (const modifier of modifiers) actions = actions.keyUp(modifier);
  await actions.perform();
}

/** Saves the job from the open popover under `name` and waits for it to close. */
async function saveFromPopover(driver, name, withPasswords) {
  await type(driver, `${popover} [data-field="profile-name"]`, name);
  const ticked = await driver.executeScript('return document.querySelector(arguments[0]).checked', `${popover} [data-field="save-credentials"]`);
  if (ticked !== withPasswords) await click(driver, `${popover} [data-field="save-credentials"]`);
  await click(driver, `${popover} [data-action="save-popover-confirm"]`);
  await waitForText(driver, `${popover} [data-field="save-done"]`, `✓ ${text('wizard.profileSaved', 'en')}`);
  await gone(driver, popover);
}

/** The saved job called `name`, as the database holds it. */
async function savedJob(driver, name) {
  const rows = await invokeIn(driver, 'db_load_profiles');
  const jobs = rows.ok.map((row) => JSON.parse(row.data));
  const job = jobs.find((candidate) => candidate.name === name);
  assert.ok(job, `"${name}" is among ${JSON.stringify(jobs.map((candidate) => candidate.name))}`);
  return job;
}

test('the header saves a job with or without its passwords; Escape and the home question lead to and away from it', async () => {
  const stopKeyring = await startKeyring();
  const { driver, stop } = await launch();
  try {
    await startIn(driver, 'en');
    await click(driver, '[data-job-type="backup"]');
    assert.equal(await shown(driver, '[data-action="save-popover"]'), false, 'no Save before the source has a server');
    await enterDemoAccount(driver, { imaps_port: 10993 });

    // Offered with the default name and the passwords ticked.
    await click(driver, '[data-action="save-popover"]');
    await element(driver, popover);
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0]).value', `${popover} [data-field="profile-name"]`), 'demo@demo.test → local');
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0]).checked', `${popover} [data-field="save-credentials"]`), true);
    assert.equal(await textOf(driver, `${popover} h3`), text('wizard.saveProfile', 'en'));
    await snap(driver, 'en-60-save-popover');

    // With the settings open over it, Escape closes the popover first.
    await press(driver, ',', Key.CONTROL);
    await element(driver, '.side-panel[data-panel-name="settings"]');
    await press(driver, Key.ESCAPE);
    await gone(driver, popover);
    assert.equal(await shown(driver, '.side-panel[data-panel-name="settings"]'), true);
    await press(driver, Key.ESCAPE);
    await gone(driver, '.panel-layer');

    await click(driver, '[data-action="save-popover"]');
    await saveFromPopover(driver, 'Weekly demo backup', true);
    const withPasswords = await savedJob(driver, 'Weekly demo backup');
    assert.deepEqual([withPasswords.jobType, withPasswords.sourceAccount.imapHost, withPasswords.credentialsSaved], ['backup', '127.0.0.1', true]);
    assert.equal(JSON.stringify(withPasswords).includes('demo-password'), false, 'the record holds no password');
    assert.deepEqual(await invokeIn(driver, 'load_credential', { profileId: withPasswords.id, key: 'source', masterPassword: null }), { ok: 'demo-password' });

    // The next save offers the name last used and makes a second saved job.
    await click(driver, '[data-action="save-popover"]');
    await element(driver, popover);
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0]).value', `${popover} [data-field="profile-name"]`), 'Weekly demo backup');
    await saveFromPopover(driver, 'Without passwords', false);
    const withoutPasswords = await savedJob(driver, 'Without passwords');
    assert.notEqual(withoutPasswords.id, withPasswords.id);
    assert.equal(withoutPasswords.credentialsSaved, false);
    const missing = await invokeIn(driver, 'load_credential', { profileId: withoutPasswords.id, key: 'source', masterPassword: null });
    assert.equal(missing.ok, undefined, 'no password is stored for it');

    await click(driver, '.header-actions [data-panel="jobs"]');
    await waitForText(driver, `[data-saved-job="${withPasswords.id}"]`, text('jobs.credentials', 'en'));
    assert.equal((await textOf(driver, `[data-saved-job="${withoutPasswords.id}"]`)).includes(text('jobs.credentials', 'en')), false);
    await press(driver, Key.ESCAPE);
    await gone(driver, '.panel-layer');

    // The home question offers saving first, which opens the popover.
    await click(driver, '[data-action="home"]');
    await element(driver, '[data-dialog="home"]');
    assert.equal(await textOf(driver, '[data-dialog="home"] p'), text('wizard.goHomeTextSave', 'en'));
    await press(driver, Key.ESCAPE);
    await gone(driver, '[data-dialog="home"]');
    await click(driver, '[data-action="home"]');
    await click(driver, '[data-dialog="home"] [data-action="save-first"]');
    await gone(driver, '[data-dialog="home"]');
    await element(driver, popover);
    await press(driver, Key.ESCAPE);
    await gone(driver, popover);
    assert.equal(await shown(driver, '.account-form'), true, 'still on the job');
  } finally {
    await stop();
    stopKeyring();
  }
});

test('the finished step\'s dialog saves through the same path, with the default name and the passwords', async () => {
  const demo = startDemoServer();
  const stopKeyring = await startKeyring();
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-save-finished-'));
  try {
    await startIn(driver, 'en');
    const { root } = await scriptedBackup(driver, demo.server, target);
    await element(driver, `${root} .finished-step[data-phase="done"]`);
    await click(driver, `${root} [data-action="save-job"]`);
    const dialog = `${root} [data-dialog="save-job"]`;
    await element(driver, dialog);
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0]).value', `${dialog} [data-field="profile-name"]`), 'demo@demo.test → local');
    await click(driver, `${dialog} [data-action="save-job-confirm"]`);
    await waitForText(driver, `${dialog} [data-field="save-done"]`, `✓ ${text('wizard.profileSaved', 'en')}`);
    await gone(driver, dialog);
    const job = await savedJob(driver, 'demo@demo.test → local');
    assert.equal(job.credentialsSaved, true);
    assert.deepEqual(await invokeIn(driver, 'load_credential', { profileId: job.id, key: 'source', masterPassword: null }), { ok: 'demo-password' });
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0]).disabled', `${root} [data-action="save-job"]`), true);
  } finally {
    await stop();
    stopKeyring();
    demo.stop();
    rmSync(target, { recursive: true, force: true });
  }
});
