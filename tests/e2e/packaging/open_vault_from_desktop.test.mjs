import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { attachDriver, endProgram, eventually, freePort, freshHome, inPage, programEnv, waitFor } from '../harness.mjs';

// The installed program (QB_E2E_PROGRAM, in the unpacked package under
// QB_E2E_PREFIX) is started the way a file manager starts it: `gio launch`
// of its desktop entry with the file. A `quillbox` ahead of it on PATH adds
// --automation (a build for testing) and records its pid, its error output
// and its exit status, which the test is not the parent to see.
test('opening a .qbvault through the desktop entry starts the program with that file', async () => {
  const vault = process.env.QB_E2E_VAULT;
  const entry = join(process.env.QB_E2E_PREFIX, 'usr', 'share', 'applications', 'com.quillbox.app.desktop');
  const home = freshHome();
  const shims = mkdtempSync(join(tmpdir(), 'qb-e2e-launch-'));
  const [pidFile, errorFile, statusFile] = ['pid', 'errors', 'status'].map((name) => join(shims, name));
  writeFileSync(
    join(shims, 'quillbox'),
    `#!/bin/sh\n'${process.env.QB_E2E_PROGRAM}' --automation "$@" 2>'${errorFile}' &\necho $! > '${pidFile}'\n` +
      `wait $!\necho $? > '${statusFile}'\n`,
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
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    // The page takes the file at once and asks for the archive's password.
    const name = vault.split('/').pop();
    await waitFor(
      driver,
      () => driver.executeScript('const e = document.querySelector(\'[data-dialog="decrypt"] [data-field="vault-name"]\'); return e ? e.textContent : null'),
      'the decrypt dialog opens',
    );
    assert.equal(
      await driver.executeScript('return document.querySelector(\'[data-dialog="decrypt"] [data-field="vault-name"]\').textContent'),
      name,
    );
    assert.deepEqual(await inPage(driver, async () => window.__QUILLBOX__.invoke('take_opened_files')), { ok: [] });
  } finally {
    try {
      if (session) await endProgram(session.driver, recorded(pidFile, errorFile, statusFile));
    } finally {
      await session?.stop();
      // A program the session never reached is killed (the test fails already).
      try {
        if (!existsSync(statusFile)) process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGKILL');
      } catch {
        // never started
      }
      rmSync(shims, { recursive: true, force: true });
      home.remove();
    }
  }
});

/** The program as the shim records it, in the shape `endProgram` reads; its error output goes on to ours at its end. */
function recorded(pidFile, errorFile, statusFile) {
  const read = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : '');
  const exited = eventually(() => read(statusFile).endsWith('\n'), 'the shim records the exit status').then(() => {
    process.stderr.write(read(errorFile));
    return { code: Number(read(statusFile)), signal: null };
  });
  return {
    hasEnded: () => existsSync(statusFile),
    exited,
    output: () => read(errorFile),
    outputEnded: exited,
    kill: (signal) => process.kill(Number(read(pidFile)), signal),
  };
}
