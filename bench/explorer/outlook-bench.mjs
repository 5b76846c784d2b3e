// Benchmarks of the Outlook readers, printed as figures (never asserted):
// on each sample file, the time to the first folder list and to the full
// message list with its text for search (as the explorer lists files within
// its full-text budget), and the reads and bytes a listing asks for, next to
// readpst -D (pst-utils) and pffexport (pff-tools) run over the same file in
// the same run, each writing to a scratch folder (their fastest way to
// produce a listing). In the program every read is a round trip to the
// native side, so the count of reads matters as much as the time here.
//
// Run by hand from the repository root after `cd ui && npm ci`:
//   node bench/explorer/outlook-bench.mjs [file.pst|file.ost ...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPstReader } from '../../ui/src/explorer/outlook/pst-reader.js';

const samples = path.resolve(import.meta.dirname, '../../ui/node_modules/pst-extractor/example/testdata');
const files = process.argv.slice(2).length > 0 ? process.argv.slice(2) : ['enron.pst', 'pstextractortest@outlook.com.ost', 'pstextractortestpdf@outlook.com.ost'].map((f) => path.join(samples, f));
const runs = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** A byte source over a file descriptor, as the worker's reads reach the file, counting them. */
function fileSource(file) {
  const fd = fs.openSync(file, 'r');
  const size = fs.fstatSync(fd).size;
  const source = {
    name: path.basename(file),
    size,
    reads: 0,
    bytes: 0,
    async read(start, end) {
      const out = new Uint8Array(Math.max(0, Math.min(end, size) - start));
      fs.readSync(fd, out, 0, out.length, start);
      source.reads++;
      source.bytes += out.length;
      return out;
    },
    close: () => fs.closeSync(fd),
  };
  return source;
}

async function ours(file) {
  const source = fileSource(file);
  const started = performance.now();
  let firstFolders = 0;
  let messages = 0;
  const reader = await openPstReader(source, () => {});
  await reader.scan(
    {
      folder: () => {
        if (!firstFolders) firstFolders = performance.now() - started;
      },
      message: () => messages++,
      skipped: () => {},
      progress: () => {},
    },
    { cancelled: () => false, wantText: true },
  );
  const full = performance.now() - started;
  source.close();
  return { firstFolders, full, messages, reads: source.reads, bytes: source.bytes };
}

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

for (const file of files) {
  const size = fs.statSync(file).size;
  const mine = [];
  for (let i = 0; i < runs; i++) mine.push(await ours(file));
  const readpst = [];
  const pffexport = [];
  for (let i = 0; i < runs; i++) {
    readpst.push(timed('readpst', (out) => ['-D', '-j', '0', '-q', '-te', '-o', out, file]));
    pffexport.push(timed('pffexport', (out) => ['-q', '-m', 'items', '-f', 'text', '-t', path.join(out, 'x'), file]));
  }
  const first = median(mine.map((m) => m.firstFolders));
  const full = median(mine.map((m) => m.full));
  const rp = median(readpst);
  const pf = median(pffexport);
  console.log(`${path.basename(file)} (${(size / 1e6).toFixed(1)} MB, ${mine[0].messages} messages), median of ${runs}:`);
  console.log(`  reader: first folder list ${first.toFixed(0)} ms, full message list ${full.toFixed(0)} ms, ${mine[0].reads} reads of ${(mine[0].bytes / 1e6).toFixed(1)} MB`);
  console.log(`  readpst export: ${rp.toFixed(0)} ms, peer/ours ${(rp / full).toFixed(2)}`);
  console.log(`  pffexport export: ${pf.toFixed(0)} ms, peer/ours ${(pf / full).toFixed(2)}`);
}
