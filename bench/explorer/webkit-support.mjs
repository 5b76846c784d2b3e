// What the WebKit benchmarks of the explorer share. A file is opened as the
// user opens it: its folder is dropped on the main window (which allows it),
// the main window asks for the explorer with the file, and the explorer page
// lists it, hands it to its parse worker and reads it through explorer_read.
// The page is watched, not changed: its requests to the worker and their
// answers are timed where it posts and receives them.
import { execFileSync } from 'node:child_process';
import { launch, inPage, switchToWindow } from '../../tests/e2e/harness.mjs';

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * Milliseconds `command` takes, run with `args` (a crash still took its time).
 * Its output goes to a pipe: GNU grep writing to /dev/null stops at the first
 * match, even when asked to count.
 */
export function timed(command, args) {
  const started = performance.now();
  try {
    execFileSync(command, args, { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 30 });
  } catch {
    // printed as measured
  }
  return performance.now() - started;
}

/** Resident sizes in bytes of the program's web processes, by pid. */
export function webProcessMemory(appPid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=,comm=']).toString();
  const rows = out
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .map(([pid, ppid, rss, ...name]) => ({ pid: Number(pid), ppid: Number(ppid), rss: Number(rss) * 1024, name: name.join(' ') }));
  return rows.filter((row) => row.ppid === appPid && /WebKitWebProces/.test(row.name));
}

/** Samples the largest web process's resident size until `stop()`, which returns the peak in bytes. */
export function peakMemory(appPid, everyMs = 100) {
  let peak = 0;
  const sample = () => {
    for (const row of webProcessMemory(appPid)) peak = Math.max(peak, row.rss);
  };
  sample();
  const timer = setInterval(sample, everyMs);
  return () => {
    clearInterval(timer);
    sample();
    return peak;
  };
}

// Runs in the explorer page: times every request of the page to its parse
// worker, and notes the change notices and when the first row is shown.
function watchPage() {
  const clock = () => performance.timeOrigin + performance.now();
  const bench = { requests: [], changes: [], firstRow: 0 };
  window.__bench = bench;
  if (!window.__benchPost) {
    window.__benchPost = Worker.prototype.postMessage;
    const sent = new Map();
    Worker.prototype.postMessage = function (message, transfer) {
      if (!this.__benchWatched) {
        this.__benchWatched = true;
        this.addEventListener('message', ({ data }) => {
          const now = clock();
          if (data?.kind === 'res' || data?.kind === 'err') {
            const request = sent.get(data.reqId);
            if (!request) return;
            sent.delete(data.reqId);
            request.answered = now;
            request.partial = data.result?.partial === true;
            if (request.op === 'addDescriptor') request.result = data.kind === 'res' ? data.result : data.message;
          } else if (data?.kind === 'change') {
            window.__bench.changes.push({ at: now, folders: data.folders.length, count: data.folders.reduce((n, f) => Math.max(n, f.count), 0), ready: data.folders.length > 0 && data.folders.every((f) => f.ready) });
          }
        });
      }
      if (message && typeof message.reqId === 'number' && message.op !== 'readResult' && message.op !== 'readError') {
        const request = { op: message.op, query: message.q?.query ?? '', sent: clock(), answered: 0 };
        window.__bench.requests.push(request);
        sent.set(message.reqId, request);
      }
      return window.__benchPost.call(this, message, transfer);
    };
  }
  // Noted when the row enters the document (frames may be held back while
  // the window is covered).
  const rows = new MutationObserver(() => {
    if (!document.querySelector('.msg-row .msg-subject')) return;
    bench.firstRow = clock();
    rows.disconnect();
  });
  rows.observe(document.body, { childList: true, subtree: true });
}

/** The page's delay between the last keystroke and the search. */
export const SEARCH_DELAY_MS = 220;

/**
 * Starts the program with `dir` dropped on the main window and the explorer
 * open. `open(path, search)` opens a file in the explorer as the main
 * window's request and resolves with the page's timings once the worker has
 * opened it; with `search` ({query, atCount}), the query is typed into the
 * search box once that many messages are listed and the file is still being
 * read. `close()` closes the viewer again.
 */
export async function explorerSession(program, dir) {
  const session = await launch({ program, args: [`--drop=main:${dir}`, '--open-window=explorer'] });
  const { driver } = session;
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 20000, 'the explorer window');
  return {
    ...session,
    /**
     * @param {string} path
     * @param {{query: string, atCount: number} | null} [search]
     */
    async open(path, search = null) {
      await switchToWindow(driver, 'explorer');
      await driver.executeScript(`(${watchPage})()`);
      await switchToWindow(driver, 'main');
      const asked = await inPage(driver, async (file) => {
        const at = performance.timeOrigin + performance.now();
        await window.__QUILLBOX__.invoke('open_explorer_window', { request: { kind: 'folder', path: file } });
        return at;
      }, path);
      if (asked.err) throw new Error(asked.err);
      await switchToWindow(driver, 'explorer');
      // Looked at from here every few milliseconds, rather than waited for in
      // one script, which WebDriver would cut off after a few minutes.
      const step = (typed) => {
        const bench = window.__bench;
        const last = bench.changes.at(-1);
        if (typed && !bench.typedAt && last && last.count >= typed.atCount && !last.ready) {
          const input = document.getElementById('search');
          input.value = typed.query;
          input.dispatchEvent(new Event('input', { bubbles: true }));
          bench.typedAt = performance.timeOrigin + performance.now();
        }
        const opened = bench.requests.some((r) => r.op === 'addDescriptor' && r.answered);
        const searched = !bench.typedAt || bench.requests.some((r) => r.op === 'list' && r.query === typed.query && r.answered);
        return opened && bench.firstRow > 0 && searched;
      };
      const deadline = performance.now() + 30 * 60_000;
      while (!(await driver.executeScript(`return (${step})(arguments[0])`, search))) {
        if (performance.now() > deadline) throw new Error(`${path} did not open within 30 minutes`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      const ok = await driver.executeScript('return window.__bench');
      const added = ok.requests.find((r) => r.op === 'addDescriptor');
      if (!added.result?.ok) throw new Error(`the worker did not open ${path}: ${JSON.stringify(added.result)}`);
      return { asked: asked.ok, ...ok, added };
    },
    async close() {
      await switchToWindow(driver, 'explorer');
      await driver.executeScript("document.getElementById('close-viewer')?.click()");
      await driver.wait(async () => driver.executeScript("return document.getElementById('close-viewer') === null"), 20000, 'the viewer closed');
    },
  };
}
