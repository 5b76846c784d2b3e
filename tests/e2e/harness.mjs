// Starts the application with its own HOME and XDG folders, attaches
// WebKitWebDriver to it and hands the test a selenium-webdriver session on the
// main window. The session ends through the program's own quit command and
// fails unless the program ended with status 0 and without a sanitizer report.
//
// Every wait, here and in the tests, is for a condition, with one limit for
// all: WAIT_LIMIT_MS. It is far above what any step takes on a small, busy
// machine (a sanitized build on two cores beside other work), and costs time
// only when a test is already failing.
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

/** How long any wait lasts before its test fails: a condition, a command's answer, a process's start or end. */
export const WAIT_LIMIT_MS = 300_000;
/** How often a condition outside the page is looked at again. */
const POLL_MS = 50;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Resolves with the first true value of `condition` (it may be async), looked
 * at again every few milliseconds; fails naming `what` after WAIT_LIMIT_MS.
 */
export async function eventually(condition, what) {
  const deadline = Date.now() + WAIT_LIMIT_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() >= deadline) throw new Error(`${what}: not within ${WAIT_LIMIT_MS / 1000} s`);
    await pause(POLL_MS);
  }
}

/** Waits in the page until `condition` (a function of the driver, or a selenium condition) holds. */
export function waitFor(driver, condition, what) {
  return driver.wait(condition, WAIT_LIMIT_MS, what);
}

/** Whether `promise` settles within WAIT_LIMIT_MS. */
function settlesInTime(promise) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(false), WAIT_LIMIT_MS);
  });
  return Promise.race([promise.then(() => true, () => true), late]).finally(() => clearTimeout(timer));
}

/**
 * WebDriver's connections give up after a silence longer than any command
 * may take, so a command that is never answered fails its test with a cause
 * instead of holding the whole file until ctest's limit.
 */
class BoundedAgent extends Agent {
  createConnection(options, callback) {
    const socket = super.createConnection(options, callback);
    const silence = WAIT_LIMIT_MS + 60_000;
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

/** Whether a process that `program` describes ({exitCode, signalCode}) has ended. */
const ended = (program) => program.exitCode !== null || program.signalCode !== null;

async function waitForDriver(port, child) {
  await eventually(async () => {
    if (ended(child)) throw new Error(`WebKitWebDriver ended with ${child.exitCode ?? child.signalCode}`);
    try {
      return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
    } catch {
      return false; // not listening yet
    }
  }, 'WebKitWebDriver answers');
}

/** A new WebDriver session on the program, once its automation server listens. */
async function newSession(port, app) {
  let refusal = null;
  try {
    return await eventually(async () => {
      if (ended(app)) throw new Error('the program ended before the session began');
      try {
        return await new Builder()
          .usingServer(`http://127.0.0.1:${port}`)
          .usingHttpAgent(new BoundedAgent({ keepAlive: true }))
          .withCapabilities({ browserName: 'quillbox' })
          .build();
      } catch (error) {
        refusal = error;
        return null;
      }
    }, 'a WebDriver session on the program');
  } catch (error) {
    throw refusal ? new Error(`${error.message} (last refusal: ${refusal.message})`) : error;
  }
}

/**
 * Starts WebKitWebDriver attached to a program whose automation server
 * listens on `inspectorPort`, and a session on it; `program` (a child
 * process, or {exitCode, signalCode} when the program is not our child) ends
 * the wait early if it goes. Returns {driver, stop}; `stop` ends the session
 * and the driver, not the program (see `endProgram`).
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
    await driver.manage().setTimeouts({ script: WAIT_LIMIT_MS });
    // Every wait on the driver has the shared limit, whatever a test passes.
    const wait = driver.wait.bind(driver);
    driver.wait = (condition, _limit, message, pollTimeout) => wait(condition, WAIT_LIMIT_MS, message, pollTimeout);
    // The program may already have gone, which the driver may report as a
    // missing window, or may not answer at all; the session is over either way.
    const stop = () => within(driver.quit()).catch(() => {}).finally(() => stopProcess(webdriver));
    return { driver, stop };
  } catch (error) {
    await stopProcess(webdriver);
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
 * A report of AddressSanitizer, LeakSanitizer, ThreadSanitizer or
 * UndefinedBehaviorSanitizer; the last changes no exit status, so the
 * program's error output is where it shows.
 */
const SANITIZER_REPORT = /^.*(?:(?:ERROR|WARNING): [A-Za-z]+Sanitizer|: runtime error: |SUMMARY: [A-Za-z]+Sanitizer).*$/m;

/**
 * A program the test started: `exited` resolves with {code, signal}; its
 * error output goes on to ours and is kept, `outputEnded` resolving once
 * every process that holds it has closed it.
 */
function follow(child) {
  let output = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => {
    process.stderr.write(text);
    output += text;
  });
  return {
    hasEnded: () => ended(child),
    exited: new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal }))),
    output: () => output,
    outputEnded: new Promise((resolve) => child.stderr.once('close', resolve)),
    kill: (signal) => child.kill(signal),
  };
}

/**
 * Asks the program to quit the way its user does: the quit command from the
 * main window's page, or, for a page without the application's bridge,
 * closing its window.
 */
async function askToQuit(driver) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.executeScript('return window.__QUILLBOX__ ? window.__QUILLBOX__.label : null')) === 'main') {
      // Called once the script has answered; the program may still be gone
      // before the driver has heard back, which ends the script with an error.
      await driver.executeScript('setTimeout(() => window.__QUILLBOX__.invoke("confirm_quit"), 0)').catch(() => {});
      return;
    }
  }
  await driver.close().catch(() => {});
}

/**
 * Ends a program through its own quit and fails unless it ended with
 * status 0 and its error output holds no sanitizer report. A program that
 * cannot be asked, or does not end within the limit, is told by SIGTERM,
 * then killed; the session fails then too. `program` is what `follow`
 * returns (or the same shape for a program started elsewhere).
 */
export async function endProgram(driver, program) {
  const problems = [];
  if (!program.hasEnded()) {
    let asked = true;
    try {
      await askToQuit(driver);
    } catch (error) {
      asked = false;
      problems.push(`the program could not be asked to quit (${error.message})`);
    }
    if (!asked || !(await settlesInTime(program.exited))) {
      if (asked) problems.push(`the program did not end within ${WAIT_LIMIT_MS / 1000} s of its quit`);
      program.kill('SIGTERM');
      if (!(await settlesInTime(program.exited))) program.kill('SIGKILL');
    }
  }
  const { code, signal } = await program.exited;
  if (signal !== null) problems.push(`the program was ended by ${signal}`);
  else if (code !== 0) problems.push(`the program ended with status ${code}`);
  if (!(await settlesInTime(program.outputEnded))) problems.push('a process it started still holds its error output');
  const report = program.output().match(SANITIZER_REPORT);
  if (report) problems.push(`its error output holds a sanitizer report: ${report[0].trim()}`);
  if (problems.length > 0) throw new Error(`The program's session did not end cleanly: ${problems.join('; ')}`);
}

/**
 * Starts the program (QB_E2E_PROGRAM, with --automation and `env` added to
 * its environment) and a driver attached to it. Returns {driver, home, app,
 * stop}: `app` is {pid, startedAt (epoch ms), exited (a promise of {code,
 * signal})}; `stop` quits the program (see `endProgram`, whose failure it
 * passes on), ends the session and the driver and removes the folders; a
 * second call answers as the first. A `home` of an earlier launch (from
 * `freshHome`) starts the program again on its data; the caller removes it.
 */
export async function launch({ program = process.env.QB_E2E_PROGRAM, args = [], env: extra = {}, home: given = null } = {}) {
  if (!program) throw new Error('QB_E2E_PROGRAM is not set');
  const home = given ?? freshHome();
  const removeHome = () => given || home.remove();
  const port = await freePort();
  const env = programEnv(home, extra);
  // The program is our child, so its pid, exit status and error output are
  // the test's to see; the driver attaches to its automation server.
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(program, ['--automation', ...args], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
    stdio: ['ignore', 'inherit', 'pipe'],
  });
  const followed = follow(child);
  try {
    const session = await attachDriver(port, env, child);
    let ending = null;
    const end = async () => {
      try {
        await endProgram(session.driver, followed);
      } finally {
        await session.stop();
        removeHome();
      }
    };
    const stop = () => (ending ??= end());
    return { driver: session.driver, home, app: { pid: child.pid, startedAt, exited: followed.exited }, stop };
  } catch (error) {
    await stopProcess(child);
    removeHome();
    throw error;
  }
}

/** `promise`, or a rejection once WAIT_LIMIT_MS have passed without its end. */
function within(promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no end within ${WAIT_LIMIT_MS / 1000} s`)), WAIT_LIMIT_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * Ends a helper process (the driver, or a program whose session never
 * began) and waits until it has gone; after WAIT_LIMIT_MS it is killed.
 */
function stopProcess(child) {
  if (ended(child)) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), WAIT_LIMIT_MS);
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
