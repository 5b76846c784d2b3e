// The explorer opening a 1 GB MBOX in the program's real window, as a user
// opens it (see webkit-support.mjs), against `grep -c '^From '` over the same
// file: two files made once by make-mbox.py, one of large generated messages
// and one of about 300,000 small mailing-list messages. Each round starts the
// program afresh and runs grep beside it. Printed per file: the time from the
// request to the file opened (every message listed and searchable), the time
// to the first page of the list, the largest web process's peak resident
// size, and, for the small messages, a search typed while the file is read:
// the time from the end of the page's typing delay to the answer, and the
// longest any request of the page waited for the worker meanwhile.
//
// Run through scripts/bench explorer, or by hand after scripts/build bench:
//   taskset -c 0-3 xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/mbox-webkit-bench.mjs build/bench/quillbox
// The files are kept in QB_BENCH_DIR (default: the system's temporary folder).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SEARCH_DELAY_MS, explorerSession, median, peakMemory, timed } from './webkit-support.mjs';

const MB = 1e6;
const ROUNDS = 3;
const [program] = process.argv.slice(2);
if (!program) {
  console.error('usage: mbox-webkit-bench.mjs <quillbox>');
  process.exit(2);
}

const dir = process.env.QB_BENCH_DIR ?? path.join(os.tmpdir(), 'qb-bench-explorer');
fs.mkdirSync(dir, { recursive: true });
/** @param {string} name @param {string} kind */
function benchFile(name, kind) {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) {
    console.log(`making ${file} ...`);
    execFileSync('python3', [path.join(import.meta.dirname, 'make-mbox.py'), `${file}.part`, '1000000000', '1', kind], { stdio: 'inherit' });
    fs.renameSync(`${file}.part`, file);
  }
  return file;
}

const corpora = [
  { label: 'large messages', short: 'large msgs', file: benchFile('1g-large.mbox', 'large'), goal: 'ratio<=2', search: null },
  { label: 'small messages', short: 'small msgs', file: benchFile('1g-list.mbox', 'list'), goal: 'ratio<=4', search: { query: 'wagner', atCount: 100_000 } },
];

for (const corpus of corpora) {
  const size = fs.statSync(corpus.file).size;
  const grep = ['-c', '^From ', corpus.file];
  const count = Number(execFileSync('grep', grep).toString().trim());
  const rounds = [];
  const grepTimes = [];
  for (let round = 0; round < ROUNDS; round++) {
    grepTimes.push(timed('grep', grep));
    const session = await explorerSession(program, dir);
    try {
      const stopMemory = peakMemory(session.app.pid);
      const page = await session.open(corpus.file, corpus.search);
      const peak = stopMemory();
      const opened = page.added.answered - page.asked;
      const during = page.requests.filter((r) => r.op !== 'addDescriptor' && r.sent < page.added.answered);
      const searched = page.requests.find((r) => r.op === 'list' && corpus.search && r.query === corpus.search.query && r.answered);
      rounds.push({
        opened,
        firstPage: page.firstRow - page.asked,
        peak,
        listed: page.changes.at(-1)?.count ?? 0,
        longestWait: Math.max(0, ...during.map((r) => (r.answered || page.added.answered) - r.sent)),
        search: searched && page.typedAt ? searched.answered - (page.typedAt + SEARCH_DELAY_MS) : null,
        searchPartial: searched?.partial ?? null,
      });
    } finally {
      await session.stop();
    }
  }
  const list = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(', ');
  const ours = median(rounds.map((r) => r.opened));
  const floor = median(grepTimes);
  const what = `1 GB MBOX, ${corpus.label}`;
  // Short names for the table's rows.
  const row = `1 GB MBOX, ${corpus.short}`;
  console.log(`${what}: ${path.basename(corpus.file)}, ${(size / MB).toFixed(0)} MB, ${count} messages, ${ROUNDS} rounds`);
  console.log(`  opened in the explorer (listed and searchable): ${list(rounds.map((r) => r.opened))} ms = ${(size / MB / (ours / 1000)).toFixed(0)} MB/s`);
  console.log(`  grep -c '^From ': ${list(grepTimes)} ms = ${(size / MB / (floor / 1000)).toFixed(0)} MB/s`);
  console.log(`  first page of the list: ${list(rounds.map((r) => r.firstPage))} ms`);
  console.log(`  largest web process, peak resident size: ${list(rounds.map((r) => r.peak / MB))} MB`);
  console.log(`  longest wait of a page request while the file was read: ${list(rounds.map((r) => r.longestWait))} ms`);
  console.log(`bench-row: opening ${row}|${ours.toFixed(0)}|grep -c '^From '|${floor.toFixed(0)}|ms|${corpus.goal}`);
  console.log(`bench-row: first page, ${row}|${median(rounds.map((r) => r.firstPage)).toFixed(0)}|-|0|ms|ours<=1000`);
  console.log(`bench-row: web process peak, ${row}|${median(rounds.map((r) => r.peak / MB)).toFixed(0)}|-|0|MB|${corpus.search ? 'ours<=500' : '-'}`);
  console.log(`bench-row: longest request wait, ${row}|${median(rounds.map((r) => r.longestWait)).toFixed(0)}|-|0|ms|ours<=100`);
  if (corpus.search) {
    const searches = rounds.map((r) => r.search).filter((ms) => ms !== null);
    console.log(`  search "${corpus.search.query}" typed after ${corpus.search.atCount} messages, answered after the typing delay in: ${list(searches)} ms` +
      ` (answers said more may follow: ${rounds.map((r) => r.searchPartial).join(', ')})`);
    if (searches.length > 0) console.log(`bench-row: search while reading, ${row}|${median(searches).toFixed(0)}|-|0|ms|ours<=200`);
  }
}
