import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { attachDriver, freePort, freshHome, inPage, programEnv } from '../harness.mjs';

// The installed program (QB_E2E_PROGRAM, in the unpacked package under
// QB_E2E_PREFIX) is started the way a file manager starts it: `gio launch`
// of its desktop entry with the file. A `quillbox` ahead of it on PATH adds
// --automation (a build for testing) and records its pid.
test('opening a .qbvault through the desktop entry starts the program with that file', async () => {
  const vault = process.env.QB_E2E_VAULT;
  const entry = join(process.env.QB_E2E_PREFIX, 'usr', 'share', 'applications', 'com.quillbox.app.desktop');
  const home = freshHome();
  const shims = mkdtempSync(join(tmpdir(), 'qb-e2e-launch-'));
  const pidFile = join(shims, 'pid');
  writeFileSync(
    join(shims, 'quillbox'),
    `#!/bin/sh\necho $$ > '${pidFile}'\nexec '${process.env.QB_E2E_PROGRAM}' --automation "$@"\n`,
    { mode: 0o755 },
  );
  const port = await freePort();
  const env = programEnv(home, { PATH: `${shims}:${process.env.PATH}` });
  const launcher = spawn('gio', ['launch', entry, vault], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const launched = await new Promise((resolve) => launcher.once('exit', resolve));
  assert.equal(launched, 0, 'gio launch succeeds');
  let session;
  try {
    session = await attachDriver(port, env);
    const { driver } = session;
    await driver.wait(async () => (await driver.getTitle()) === 'Quillbox', 20000);
    // The page takes the file at once and asks for the archive's password.
    const name = vault.split('/').pop();
    await driver.wait(
      () => driver.executeScript('const e = document.querySelector(\'[data-dialog="decrypt"] [data-field="vault-name"]\'); return e ? e.textContent : null'),
      20000,
      'the decrypt dialog opens',
    );
    assert.equal(
      await driver.executeScript('return document.querySelector(\'[data-dialog="decrypt"] [data-field="vault-name"]\').textContent'),
      name,
    );
    assert.deepEqual(await inPage(driver, async () => window.__QUILLBOX__.invoke('take_opened_files')), { ok: [] });
  } finally {
    await session?.stop();
    try {
      process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGKILL');
    } catch {
      // never started, or already gone
    }
    rmSync(shims, { recursive: true, force: true });
    home.remove();
  }
});
