// The MBOX engine in the real WebKit worker of the explorer window: a large
// MBOX (1 GB made by the test mail generator unless a file is given) is
// handed to the parse worker; printed are the indexing rate in MB/s, the time
// until the first page of the list (20 rows) is there, and the web processes'
// resident memory before and after; next to `grep -c '^From '` over the same
// file in the same run as the floor. Figures are printed, never asserted.
//
// The file reaches the worker as a File made of Blobs (WebDriver cannot allow
// a path for explorer_read), so reads cost what Blob reads cost in WebKit.
//
// Run by hand after building the test build (scripts/build test):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/mbox-webkit-bench.mjs build/test/quillbox [file.mbox]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, inPage } from '../../tests/e2e/harness.mjs';
import { sendFile, toExplorer, webProcessMemory } from './webkit-support.mjs';

const MB = 1_000_000;
const [program, given] = process.argv.slice(2);
if (!program) {
  console.error('usage: mbox-webkit-bench.mjs <quillbox> [file.mbox]');
  process.exit(2);
}

function benchFile() {
  if (given) return given;
  const dir = process.env.QB_BENCH_DIR ?? path.join(os.tmpdir(), 'qb-bench-explorer');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, '1g.mbox');
  if (!fs.existsSync(file)) execFileSync('python3', [path.join(import.meta.dirname, 'make-mbox.py'), file, '1000000000'], { stdio: 'inherit' });
  return file;
}

const file = benchFile();
const size = fs.statSync(file).size;
const grepStarted = performance.now();
const grepCount = Number(execFileSync('grep', ['-c', '^From ', file]).toString().trim());
const grepMs = performance.now() - grepStarted;

const session = await launch({ program, args: ['--open-window=explorer'] });
try {
  await toExplorer(session.driver);
  await sendFile(session.driver, file);
  const before = webProcessMemory(session.app.pid);
  const { ok, err } = await inPage(session.driver, async () => {
    const worker = new Worker('parse-worker.js', { type: 'module' });
    const waiting = new Map();
    let next = 1;
    let started = 0;
    let firstPage = 0;
    let asking = false;
    const ask = (op, fields = {}) =>
      new Promise((resolve, reject) => {
        const reqId = next++;
        waiting.set(reqId, { resolve, reject });
        worker.postMessage({ op, reqId, ...fields });
      });
    worker.onmessage = ({ data }) => {
      if (data.kind === 'res') waiting.get(data.reqId)?.resolve(data.result);
      if (data.kind === 'err') waiting.get(data.reqId)?.reject(new Error(data.message));
      // As the page does: on a change notice, ask for the first page.
      if (data.kind === 'change' && !firstPage && !asking && data.folders[0]?.count > 0) {
        asking = true;
        ask('list', { q: { folderId: data.folders[0].id, sort: 'date-desc', locale: 'en', query: '', offset: 0, limit: 20 } }).then((page) => {
          asking = false;
          if (page.items.length > 0 && !firstPage) firstPage = performance.now() - started;
        });
      }
    };
    await ask('init', { gen: 1 });
    started = performance.now();
    const result = await ask('addFile', { file: window.__benchFile, maxBytes: 1e12 });
    const indexMs = performance.now() - started;
    const searchStarted = performance.now();
    const hits = await ask('ids', { q: { folderId: result.folderId, query: 'invoice 2024' } });
    const searchMs = performance.now() - searchStarted;
    const folders = await ask('folders');
    window.__benchWorker = worker;
    return { result, count: folders[0].count, indexMs, firstPage, searchMs, hits: hits.length };
  });
  if (err) throw new Error(err);
  const after = webProcessMemory(session.app.pid);
  const rate = (ms) => (size / MB / (ms / 1000)).toFixed(0);
  const rss = (rows) => rows.map((row) => `${row.pid}: ${(row.rss / MB).toFixed(0)} MB`).join(', ');
  console.log(`file: ${file}, ${(size / MB).toFixed(0)} MB`);
  console.log(`grep -c '^From ': ${grepCount} lines in ${grepMs.toFixed(0)} ms = ${rate(grepMs)} MB/s (floor)`);
  console.log(
    `WebKit worker: ${ok.count} messages indexed in ${ok.indexMs.toFixed(0)} ms = ${rate(ok.indexMs)} MB/s ` +
      `(${(grepMs / ok.indexMs).toFixed(2)} × grep's rate); first page after ${ok.firstPage.toFixed(0)} ms; ` +
      `search "invoice 2024": ${ok.hits} hits in ${ok.searchMs.toFixed(0)} ms`,
  );
  console.log(`web processes' memory (RSS) with the file handed over: ${rss(before)}; after indexing: ${rss(after)}`);
} finally {
  await session.stop();
}
