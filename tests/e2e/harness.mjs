// Starts the application with its own HOME and XDG folders, attaches
// WebKitWebDriver to it and hands the test a selenium-webdriver session on the
// main window.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Agent } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// selenium-webdriver is a dependency of the pages' package.
const require = createRequire(join(repo, 'ui', 'package.json'));
const { Builder } = require('selenium-webdriver');

// A command may take long on a small, busy machine (an archive's key
// derivation in a sanitized build): far more than WebDriver's 30 s default.
const SCRIPT_LIMIT_MS = 180_000;

/**
 * WebDriver's connections give up after a silence longer than any command
 * may take, so a command that is never answered fails its test with a cause
 * instead of holding the whole file until ctest's limit.
 */
class BoundedAgent extends Agent {
  createConnection(options, callback) {
    const socket = super.createConnection(options, callback);
    const silence = SCRIPT_LIMIT_MS + 60_000;
    socket.setTimeout(silence, () => socket.destroy(new Error(`WebDriver did not answer within ${silence / 1000} s`)));
    return socket;
  }
}

/** A TCP port that was free a moment ago. */
export function freePort() {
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

/** A new WebDriver session on the program, once its automation server listens. */
async function newSession(port, app) {
  for (let attempt = 0; ; attempt++) {
    if (app.exitCode !== null || app.signalCode !== null) throw new Error('the program ended before the session began');
    try {
      return await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .usingHttpAgent(new BoundedAgent({ keepAlive: true }))
        .withCapabilities({ browserName: 'quillbox' })
        .build();
    } catch (error) {
      if (attempt === 100) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

/**
 * Starts WebKitWebDriver attached to a program whose automation server
 * listens on `inspectorPort`, and a session on it; `program` (a child
 * process, or {exitCode, signalCode} when the program is not our child) ends
 * the wait early if it goes. Returns {driver, stop}; `stop` ends the session
 * and the driver.
 */
export async function attachDriver(inspectorPort, env, program = { exitCode: null, signalCode: null }) {
  const driverPort = await freePort();
  const webdriver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
    env,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  try {
    await waitForDriver(driverPort, webdriver);
    const driver = await newSession(driverPort, program);
    await driver.manage().setTimeouts({ script: SCRIPT_LIMIT_MS });
    // The program may already have gone, which the driver may report as a
    // missing window, or may not answer at all; the session is over either way.
    const stop = () => within(20_000, driver.quit()).catch(() => {}).finally(() => stopProcess(webdriver, 5000));
    return { driver, stop };
  } catch (error) {
    await stopProcess(webdriver, 5000);
    throw error;
  }
}

/**
 * The environment a program under test runs in: `home`'s folders, no shader
 * cache (nothing to write into the home while the test ends), and the leak
 * and undefined-behaviour suppressions of a sanitized build, so that a fault
 * of ours still fails the exit status while the desktop libraries' own are
 * ignored.
 */
export function programEnv(home, extra = {}) {
  const lsan = `suppressions=${join(repo, 'tests', 'e2e', 'lsan-suppressions.txt')}`;
  const ubsan = `print_stacktrace=1:suppressions=${join(repo, 'tests', 'e2e', 'ubsan-suppressions.txt')}`;
  return { ...process.env, ...home.env, MESA_SHADER_CACHE_DISABLE: 'true', LSAN_OPTIONS: lsan, UBSAN_OPTIONS: ubsan, ...extra };
}

/**
 * Starts the program (QB_E2E_PROGRAM, with --automation and `env` added to
 * its environment) and a driver attached to it. Returns {driver, home, app,
 * stop}: `app` is {pid, startedAt (epoch ms), exited (a promise of {code,
 * signal})}; `stop` ends the session, the program, the driver and the
 * folders. A `home` of an earlier launch (from `freshHome`) starts the
 * program again on its data; the caller removes it.
 */
export async function launch({ program = process.env.QB_E2E_PROGRAM, args = [], env: extra = {}, home: given = null } = {}) {
  if (!program) throw new Error('QB_E2E_PROGRAM is not set');
  const home = given ?? freshHome();
  const removeHome = () => given || home.remove();
  const port = await freePort();
  const env = programEnv(home, extra);
  // The program is our child, so its pid and exit status are the test's to
  // see; the driver attaches to its automation server.
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(program, ['--automation', ...args], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    const session = await attachDriver(port, env, child);
    const stop = async () => {
      try {
        await session.stop();
      } finally {
        // A program that holds its quit (unsaved work) is killed.
        await stopProcess(child, 5000);
        removeHome();
      }
    };
    return { driver: session.driver, home, app: { pid: child.pid, startedAt, exited }, stop };
  } catch (error) {
    await stopProcess(child, 5000);
    removeHome();
    throw error;
  }
}

/** `promise`, or a rejection once `ms` have passed without its end. */
function within(ms, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no end within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * Ends a child process and waits until it has gone; after `grace` ms
 * without an end, it is killed.
 */
function stopProcess(child, grace) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = grace && setTimeout(() => child.kill('SIGKILL'), grace);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

/**
 * A recording `xdg-open`: put `env` into the program's environment and
 * `opened()` lists the targets it was given, in order.
 */
export function fakeOpener() {
  const dir = mkdtempSync(join(tmpdir(), 'qb-e2e-opener-'));
  const log = join(dir, 'opened.txt');
  writeFileSync(log, '');
  writeFileSync(join(dir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  return {
    env: { PATH: `${dir}:${process.env.PATH}` },
    opened: () => readFileSync(log, 'utf8').split('\n').filter(Boolean),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/**
 * Answers the program's native dialogs in place of the user (a test build
 * reads them from the file QB_TEST_DIALOG_ANSWERS names): put `env` into the
 * program's environment, queue an answer with `answer(value)` before the
 * dialog opens (null cancels, a path, or a list of paths; true accepts a
 * message), and `shown()` lists the dialogs shown so far ({label, kind,
 * title, filters, proposedName, inDownloads}).
 */
export function scriptedDialogs() {
  const dir = mkdtempSync(join(tmpdir(), 'qb-e2e-dialogs-'));
  const answers = join(dir, 'answers');
  writeFileSync(answers, '');
  const read = (file) => {
    try {
      return readFileSync(file, 'utf8');
    } catch {
      return '';
    }
  };
  return {
    env: { QB_TEST_DIALOG_ANSWERS: answers },
    answer: (value) => writeFileSync(answers, read(answers) + JSON.stringify(value) + '\n'),
    shown: () => read(`${answers}.shown`).split('\n').filter(Boolean).map((line) => JSON.parse(line)),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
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

/** Puts the driver on the window labelled `label` (its page's bridge tells). */
export async function switchToWindow(driver, label) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label')) === label) return;
  }
  throw new Error(`no window labelled ${label}`);
}

/** Calls `command` from the current window's page: {ok: value} or {err: text}. */
export function invokeIn(driver, command, args = {}) {
  return inPage(driver, async (name, values) => window.__QUILLBOX__.invoke(name, values), command, args);
}
