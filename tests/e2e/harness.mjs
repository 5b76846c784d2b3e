// Starts the application under WebKitWebDriver with its own HOME and XDG
// folders and hands the test a selenium-webdriver session on the main window.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, chmodSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// selenium-webdriver is a dependency of the pages' package.
const require = createRequire(join(repo, 'ui', 'package.json'));
const { Builder } = require('selenium-webdriver');

/** A TCP port that was free a moment ago. */
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Fresh HOME and XDG folders, so no run sees another's data. */
export function freshHome() {
  const root = mkdtempSync(join(tmpdir(), 'qb-e2e-'));
  const dirs = {
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  // The program's helper processes may still be writing while they end.
  const remove = () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return { root, env: dirs, remove };
}

async function waitForDriver(port, child) {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${child.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

/**
 * Starts the program (QB_E2E_PROGRAM, with --automation) and returns
 * {driver, home, stop}. `stop` ends the session, the driver and the folders.
 */
export async function launch({ program = process.env.QB_E2E_PROGRAM, args = [] } = {}) {
  if (!program) throw new Error('QB_E2E_PROGRAM is not set');
  const home = freshHome();
  const port = await freePort();
  // No shader cache: nothing to write into the home while the test ends.
  const env = { ...process.env, ...home.env, MESA_SHADER_CACHE_DISABLE: 'true' };
  const webdriver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  try {
    await waitForDriver(port, webdriver);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'quillbox',
        'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] },
      })
      .build();
    const stop = async () => {
      try {
        // Closing the last window ends the application, which the driver
        // may report as a missing window; the session is over either way.
        await driver.quit().catch(() => {});
      } finally {
        await stopProcess(webdriver);
        home.remove();
      }
    };
    return { driver, home, stop };
  } catch (error) {
    webdriver.kill('SIGTERM');
    home.remove();
    throw error;
  }
}

/** Ends a child process and waits until it has gone. */
function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

/** Runs `body` in the page and resolves with what it passes to `done`. */
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (${body})(...args).then((value) => done({ ok: value }), (error) => done({ err: String(error) }));`,
    ...args,
  );
}
