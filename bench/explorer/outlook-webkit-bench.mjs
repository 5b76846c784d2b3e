// The Outlook readers in the real WebKit worker: for each sample file, the
// time from handing the file to the parse worker to its first folder list
// and to its full message list, next to readpst (pst-utils) and pffexport
// (pff-tools) run over the same file in the same run. Figures are printed,
// never asserted.
//
// The file reaches the worker as a Blob (the page has no way to allow a
// path for explorer_read under WebDriver), so reads cost what Blob reads
// cost in WebKit, which is more than the native read path.
//
// Run by hand after building the test build (scripts/build test):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/outlook-webkit-bench.mjs build/test/quillbox [file ...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, inPage } from '../../tests/e2e/harness.mjs';
import { sendFile, toExplorer } from './webkit-support.mjs';

const [program, ...given] = process.argv.slice(2);
if (!program) {
  console.error('usage: outlook-webkit-bench.mjs <quillbox> [file ...]');
  process.exit(2);
}
const samples = path.resolve(import.meta.dirname, '../../ui/node_modules/pst-extractor/example/testdata');
const files = given.length > 0 ? given : ['enron.pst', 'pstextractortest@outlook.com.ost', 'pstextractortestpdf@outlook.com.ost'].map((f) => path.join(samples, f));
const runs = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timed(command, args) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'outlook-bench-'));
  const started = performance.now();
  try {
    execFileSync(command, args(scratch), { stdio: 'ignore' });
  } catch {
    // A crash still took its time; the figure is printed as measured.
  }
  const ms = performance.now() - started;
  fs.rmSync(scratch, { recursive: true, force: true });
  return ms;
}

/** One opening of the page's file in a fresh parse worker. */
function openInWorker(driver) {
  return inPage(driver, async () => {
    // The worker is started and answering before the clock starts: its
    // start-up is the page's, not the reader's.
    const worker = new Worker('parse-worker.js', { type: 'module' });
    let started = performance.now();
    let firstFolders = 0;
    /** @type {Map<number, {resolve: Function, reject: Function}>} */
    const waiting = new Map();
    const ask = (message) => new Promise((resolve, reject) => {
      waiting.set(message.reqId, { resolve, reject });
      worker.postMessage(message);
    });
    worker.onmessage = ({ data }) => {
      if (data.kind === 'change' && !firstFolders && data.folders.length > 1) firstFolders = performance.now() - started;
      if (data.kind === 'res') waiting.get(data.reqId)?.resolve(data.result);
      if (data.kind === 'err') waiting.get(data.reqId)?.reject(new Error(data.message));
    };
    worker.onerror = (event) => [...waiting.values()].forEach((w) => w.reject(new Error(event.message)));
    const before = performance.now();
    await ask({ op: 'init', reqId: 1, gen: 1 });
    const startup = performance.now() - before;
    started = performance.now();
    const result = await ask({ op: 'addFile', reqId: 2, file: window.__benchFile, maxBytes: 1e12 });
    const full = performance.now() - started;
    worker.terminate();
    return { result, firstFolders, full, startup };
  });
}

const session = await launch({ program, args: ['--open-window=explorer'] });
try {
  await toExplorer(session.driver);
  for (const file of files) {
    await sendFile(session.driver, file);
    const mine = [];
    for (let i = 0; i < runs; i++) {
      const { ok, err } = await openInWorker(session.driver);
      if (err) throw new Error(err);
      if (!ok.result.ok) throw new Error(`worker refused ${path.basename(file)}: ${ok.result.reason}`);
      mine.push(ok);
    }
    const readpst = [];
    const pffexport = [];
    for (let i = 0; i < runs; i++) {
      readpst.push(timed('readpst', (out) => ['-j', '0', '-q', '-te', '-o', out, file]));
      pffexport.push(timed('pffexport', (out) => ['-q', '-m', 'items', '-f', 'text', '-t', path.join(out, 'x'), file]));
    }
    // A folder list that reaches the page only with the answer counts as the full time.
    const first = median(mine.map((m) => m.firstFolders || m.full));
    const full = median(mine.map((m) => m.full));
    const rp = median(readpst);
    const pf = median(pffexport);
    console.log(`${path.basename(file)} (${(fs.statSync(file).size / 1e6).toFixed(1)} MB), WebKit worker, median of ${runs}:`);
    console.log(`  worker start ${median(mine.map((m) => m.startup)).toFixed(0)} ms (not counted), first folder list ${first.toFixed(0)} ms, full message list ${full.toFixed(0)} ms`);
    console.log(`  readpst export ${rp.toFixed(0)} ms: peer/ours ${(rp / full).toFixed(2)}`);
    console.log(`  pffexport export ${pf.toFixed(0)} ms: peer/ours ${(pf / full).toFixed(2)}`);
  }
} finally {
  await session.stop();
}
