// Benchmark of the explorer engine on a large MBOX, printed as figures
// (never asserted): the indexing rate in MB/s, the time until the first page
// of the list is there, and the memory at the end; next to `grep -c '^From '`
// over the same file in the same run as the floor (it only counts lines).
//
// The engine runs as in the application: the page's file source serving the
// worker's read requests in pieces of at most 4 MiB, the worker core scanning
// and indexing, in this node process ("memory" is its resident size). The
// same in the real WebKit worker of the explorer window is
// mbox-webkit-bench.mjs.
//
// Run by hand from the repository root after `cd ui && npm ci`:
//   node bench/explorer/mbox-bench.mjs [file.mbox]
// Without a file, a 1 GB MBOX is made once with make-mbox.py in a scratch
// folder (QB_BENCH_DIR, default the system's temporary folder).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createFileSource } from '../../ui/src/explorer/engine/file-source.js';
import { createWorkerCore } from '../../ui/src/explorer/engine/worker-core.js';
import { openMbox } from '../../ui/src/explorer/formats/mbox.js';

const GB = 1_000_000_000;
const MB = 1_000_000;

function benchFile() {
  const given = process.argv[2];
  if (given) return given;
  const dir = process.env.QB_BENCH_DIR ?? path.join(os.tmpdir(), 'qb-bench-explorer');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, '1g-large.mbox');
  if (!fs.existsSync(file)) {
    console.log('making a 1 GB MBOX with the test mail generator ...');
    execFileSync('python3', [path.join(import.meta.dirname, 'make-mbox.py'), file, String(GB), '1', 'large'], { stdio: 'inherit' });
  }
  return file;
}

/** The floor: grep counting separator lines over the same file. */
function grepFloor(file) {
  const started = performance.now();
  const count = Number(execFileSync('grep', ['-c', '^From ', file]).toString().trim());
  return { count, ms: performance.now() - started };
}

/** The engine in this process: file source and worker core joined as in the page. */
async function nodeRun(file) {
  const fd = fs.openSync(file, 'r');
  const size = fs.fstatSync(fd).size;
  const invoke = async (name, args) => {
    const out = Buffer.alloc(Math.max(0, Math.min(args.len, size - args.offset)));
    fs.readSync(fd, out, 0, out.length, args.offset);
    return out.buffer.slice(out.byteOffset, out.byteOffset + out.length);
  };
  const createWorker = () => {
    const worker = {
      onmessage: null,
      onerror: null,
      postMessage: (message) => setImmediate(() => core.handle(message)),
      terminate() {},
    };
    const core = createWorkerCore({ post: (message) => setImmediate(() => worker.onmessage?.({ data: message })), openers: { mbox: openMbox } });
    return worker;
  };
  const source = createFileSource({ invoke, createWorker });
  const started = performance.now();
  let firstPage = null;
  let asking = false;
  const unsubscribe = source.subscribe(() => {
    const folder = source.currentFolders()[0];
    if (firstPage !== null || asking || !folder || folder.count === 0) return;
    asking = true;
    source.listMessages({ folderId: folder.id, sort: 'date-desc', locale: 'en', query: '', offset: 0, limit: 20 }).then((page) => {
      asking = false;
      if (page.items.length > 0 && firstPage === null) firstPage = performance.now() - started;
    });
  });
  const result = await source.addFile({ path: file, name: path.basename(file), size }, { maxBytes: Number.MAX_SAFE_INTEGER });
  const indexMs = performance.now() - started;
  unsubscribe();
  const [folder] = await source.listFolders();
  const search = performance.now();
  const hits = await source.listIds({ folderId: folder.id, query: 'invoice 2024' });
  const searchMs = performance.now() - search;
  globalThis.gc?.();
  const rss = process.memoryUsage().rss;
  fs.closeSync(fd);
  return { result, size, count: folder.count, indexMs, firstPage, searchMs, hits: hits.length, rss };
}

const file = benchFile();
const floor = grepFloor(file);
const run = await nodeRun(file);
const mbps = (bytes, ms) => (bytes / MB / (ms / 1000)).toFixed(0);
console.log(`file: ${file}, ${(run.size / MB).toFixed(0)} MB`);
console.log(`grep -c '^From ': ${floor.count} lines in ${floor.ms.toFixed(0)} ms = ${mbps(run.size, floor.ms)} MB/s (floor)`);
console.log(
  `engine (node): ${run.count} messages indexed in ${run.indexMs.toFixed(0)} ms = ${mbps(run.size, run.indexMs)} MB/s ` +
    `(${(floor.ms / run.indexMs).toFixed(2)} × grep's rate); first page after ${run.firstPage?.toFixed(0)} ms; ` +
    `search "invoice 2024": ${run.hits} hits in ${run.searchMs.toFixed(0)} ms; memory (RSS) ${(run.rss / MB).toFixed(0)} MB`,
);
process.exit(0);
