import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { text } from '../../../ui/src/shared/i18n/lookup.js';
import { WAIT_LIMIT_MS, inPage, invokeIn, launch, waitFor } from '../harness.mjs';
import { startScriptedMain } from './scripted-main.mjs';
import {
  click, element, scriptedBackup, snap, startDemoServer, startIn, textOf, type, waitForText,
} from './wizard-flow.mjs';

const demo = startDemoServer(20);
test.after(() => demo.stop());

const root = '#scripted-root';
const PASSWORD = 'archive-password-1';

/** A small export folder and its encrypted archive with a recovery file, made by the program. */
async function makeArchive(driver, folder) {
  mkdirSync(join(folder, 'INBOX'), { recursive: true });
  writeFileSync(join(folder, 'INBOX', '1.eml'), 'Subject: kept\r\n\r\nbody\r\n');
  const vault = `${folder}.qbvault`;
  const made = await invokeIn(driver, 'create_encrypted_archive', {
    sourceDir: folder, outputPath: vault, password: PASSWORD, sourceEmail: 'demo@demo.test', folders: [], strength: 'standard',
    overwrite: false, recovery: true,
  });
  assert.equal(made.err, undefined);
  return { vault, code: made.ok.recoveryCode };
}

/**
 * Debian's `age -d`, which reads the passphrase only from a terminal: run on
 * a pseudo-terminal whose every prompt ending in ":" is answered. Returns
 * the exit status.
 */
function ageDecrypt(input, output, passphrase) {
  const answer = `
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp('age', ['age', '-d', '-o', sys.argv[1], sys.argv[2]])
seen = b''
while True:
    try:
        data = os.read(fd, 1024)
    except OSError:
        break
    if not data:
        break
    seen += data
    if seen.rstrip().endswith(b':'):
        os.write(fd, sys.argv[3].encode() + b'\\n')
        seen = b''
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
`;
  return spawnSync('python3', ['-c', answer, output, input, passphrase], { stdio: 'ignore', timeout: WAIT_LIMIT_MS }).status;
}

/** Every file below a folder, as paths relative to it. */
function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1));
}

/** Opens the settings panel of the scripted page and the decrypt dialog through its (scripted) file chooser. */
async function openArchiveDialog(driver) {
  if (!(await driver.executeScript(`return Boolean(document.querySelector('${root} .settings-panel'))`))) {
    await click(driver, `${root} .header-actions [data-panel="settings"]`);
  }
  await click(driver, `${root} [data-action="open-archive"]`);
  await element(driver, `${root} [data-dialog="decrypt"]`);
}

test('an archive opened with the program waits in the decrypt dialog; it unpacks with its password and with its recovery code', async () => {
  const work = mkdtempSync(join(tmpdir(), 'qb-archives-'));
  const first = await launch();
  let archive;
  try {
    await startIn(first.driver, 'en');
    archive = await makeArchive(first.driver, join(work, 'backup-demo@demo.test-eml'));
  } finally {
    await first.stop();
  }

  // Started with the archive: the settings panel opens on it at once.
  const { driver, stop } = await launch({ args: [archive.vault] });
  try {
    await element(driver, '[data-dialog="decrypt"]');
    await waitForText(driver, '[data-dialog="decrypt"] [data-field="vault-name"]', 'backup-demo@demo.test-eml.qbvault');
    assert.deepEqual(await invokeIn(driver, 'take_opened_files'), { ok: [] });
    await click(driver, '[data-action="decrypt-cancel"]');
    await startIn(driver, 'en');

    const out = [join(work, 'out-password'), join(work, 'out-code')];
    for (const folder of out) mkdirSync(folder);
    const opens = [archive.vault, out[0], out[0], archive.vault, out[1]];
    assert.deepEqual(await inPage(driver, startScriptedMain, { dialogs: { 'dialog|open': opens } }), { ok: true });
    await element(driver, `${root} .welcome-screen`);

    // A wrong password, then the right one.
    await openArchiveDialog(driver);
    await type(driver, `${root} [data-field="decrypt-password"]`, 'not-the-password');
    await click(driver, `${root} [data-action="decrypt"]`);
    await waitForText(driver, `${root} [data-field="decrypt-outcome"]`, text('settings.wrongPasswordOrCorrupted', 'en'));
    await type(driver, `${root} [data-field="decrypt-password"]`, PASSWORD);
    await snap(driver, 'en-40-decrypt-dialog');
    await click(driver, `${root} [data-action="decrypt"]`);
    await waitForText(driver, `${root} [data-field="decrypt-outcome"]`, text('settings.decryptedSuccess', 'en'));
    assert.ok(filesBelow(out[0]).some((file) => file.endsWith(join('INBOX', '1.eml'))), filesBelow(out[0]).join(', '));
    // Without skipped files the dialog closes by itself.
    await waitFor(driver, async () => !(await driver.executeScript(`return Boolean(document.querySelector('${root} [data-dialog="decrypt"]'))`)), 'the decrypt dialog closes');

    // The recovery code: a wrong one is refused; the real one pasted into the password field is moved to the code field.
    await openArchiveDialog(driver);
    await click(driver, `${root} [data-action="recovery-forgot"]`);
    await type(driver, `${root} [data-field="recovery-code"]`, 'aaaa bbbb cccc dddd eeee ffff gggg hhhh');
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-field="recovery-code"]').value`),
      'AAAA-BBBB-CCCC-DDDD-EEEE-FFFF-GGGG-HHHH');
    await click(driver, `${root} [data-action="recovery-use"]`);
    await waitForText(driver, `${root} [data-field="recovery-note"]`, text('decrypt.recoveryWrong', 'en'));
    await click(driver, `${root} [data-action="recovery-back"]`);
    const pasted = `my code: ${archive.code.toLowerCase().replaceAll('-', ' ')}`;
    await driver.executeScript(
      `const input = document.querySelector('${root} [data-field="decrypt-password"]');
       input.value = arguments[0]; input.dispatchEvent(new Event('input', {bubbles: true}));`,
      pasted,
    );
    await waitForText(driver, `${root} [data-field="recovery-note"]`, text('decrypt.recoveryDetected', 'en'));
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-field="decrypt-password"]').value`), '');
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-field="recovery-code"]').value`), archive.code);
    await snap(driver, 'en-41-decrypt-recovery-code');
    await click(driver, `${root} [data-action="recovery-use"]`);
    await waitForText(driver, `${root} [data-field="recovery-note"]`, text('decrypt.recoveryFilled', 'en'));
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-field="decrypt-password"]').value`), PASSWORD);
    await click(driver, `${root} [data-action="decrypt"]`);
    await waitForText(driver, `${root} [data-field="decrypt-outcome"]`, text('settings.decryptedSuccess', 'en'));
    assert.ok(filesBelow(out[1]).some((file) => file.endsWith(join('INBOX', '1.eml'))), filesBelow(out[1]).join(', '));
    const titles = await driver.executeScript('return window.__scripted.dialogs.map((d) => d.title)');
    assert.deepEqual([...new Set(titles)], [text('settings.openEncryptedArchive', 'en'), text('settings.chooseOutputFolder', 'en')]);
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
});

test('a finished backup sealed into an encrypted archive: leaving asks while its plain folder is there and deletes it on request', async () => {
  const { driver, stop } = await launch();
  const target = mkdtempSync(join(tmpdir(), 'qb-archives-sealed-'));
  try {
    await startIn(driver, 'en');
    const output = join(target, 'backup-demo@demo.test-eml');
    const codeFile = join(target, 'recovery-code.txt');
    await scriptedBackup(driver, demo.server, target, {
      packaging: 'encrypted',
      realJob: true,
      dialogs: { 'dialog|save': [codeFile] },
      beforeStart: async () => {
        if (!(await driver.executeScript(`return document.querySelector('${root} [data-option="recoveryCode"]').checked`))) {
          await click(driver, `${root} [data-option="recoveryCode"]`);
        }
      },
    });
    await element(driver, `${root} .finished-step`);
    await element(driver, `${root} [data-dialog="archive-password"]`);
    await type(driver, `${root} [data-field="archive-password"]`, PASSWORD);
    await type(driver, `${root} [data-field="archive-password-confirm"]`, PASSWORD);
    await click(driver, `${root} [data-action="encrypt"]`);
    await element(driver, `${root} [data-field="vault-check"][data-ok="true"]`);
    const code = await textOf(driver, `${root} [data-field="recovery-code"]`);
    assert.match(code, /^([A-HJ-NP-Z2-9]{4}-){7}[A-HJ-NP-Z2-9]{4}$/);
    assert.ok(existsSync(`${output}.qbvault.recovery`));

    // Home: the plain folder is still there, and the code was not secured.
    await click(driver, `${root} [data-action="home"]`);
    await element(driver, `${root} [data-dialog="leave-plain"]`);
    await waitForText(driver, `${root} [data-dialog="leave-plain"]`, text('recovery.unsecuredNote', 'en'));
    await snap(driver, 'en-42-leave-plain-folder');
    await click(driver, `${root} [data-action="leave-back"]`);
    assert.ok(existsSync(output));

    // Deleted by hand meanwhile: nothing to ask about the folder, only the unsecured code.
    const kept = `${output}-kept`;
    rmSync(kept, { recursive: true, force: true });
    renameSync(output, kept);
    await click(driver, `${root} [data-action="home"]`);
    await element(driver, `${root} [data-dialog="leave-recovery"]`);
    await snap(driver, 'en-43-leave-unsecured-code');
    await click(driver, `${root} [data-action="back-to-code"]`);
    await waitFor(driver, () => driver.executeScript('return document.activeElement?.dataset.action === "recovery-copy"'), 'the copy button has the focus');
    renameSync(kept, output);

    // Once the code is saved, only the plain folder is asked about; deleting it goes on.
    await click(driver, `${root} [data-action="recovery-save"]`);
    await waitFor(driver, () => driver.executeScript('return Object.keys(window.__scripted.written).length === 1'), 'the recovery code is saved');
    assert.ok((await driver.executeScript('return window.__scripted.written[arguments[0]]', codeFile)).includes(code));
    await click(driver, `${root} [data-action="new-job"]`);
    await element(driver, `${root} [data-dialog="leave-plain"]`);
    assert.equal(await driver.executeScript(`return document.querySelector('${root} [data-dialog="leave-plain"]').textContent.includes(arguments[0])`,
      text('recovery.unsecuredNote', 'en')), false);
    await click(driver, `${root} [data-action="leave-delete"]`);
    await click(driver, `${root} [data-action="leave-delete-confirm"]`);
    await element(driver, `${root} [data-dialog="save-question"]`);
    assert.equal(existsSync(output), false);

    // The archive opens with Debian's age and its password; the code gives the password back.
    const tar = join(target, 'sealed.tar');
    assert.equal(ageDecrypt(`${output}.qbvault`, tar, PASSWORD), 0);
    assert.match(execFileSync('tar', ['-tf', tar], { encoding: 'utf8' }), /\.eml$/m);
    assert.deepEqual(await invokeIn(driver, 'read_recovery_password', { vaultPath: `${output}.qbvault`, code }), { ok: PASSWORD });
  } finally {
    await stop();
    rmSync(target, { recursive: true, force: true });
  }
});
