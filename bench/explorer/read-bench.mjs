// The read channel: a 1 GiB file read from the page through `explorer_read`,
// in the 4 MiB ranges the explorer's parse worker asks for and in 16 MiB
// ranges (the most one call returns), each answer handed on to a parse worker
// as the explorer does, against `cat file > /dev/null` reading the same file
// from the page cache; and the other way, 256 MiB bodies saved from the page
// through `explorer_save_file` (its dialog answered by the test seam), against
// `cat` copying a file of that size and `sync` making the copy durable, as
// a save does. In turns. Figures are printed, never
// asserted. The file's folder is dropped on the main window, which makes it
// readable there.
//
// Run through scripts/bench explorer, or by hand after scripts/build bench:
//   taskset -c 0-3 xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/read-bench.mjs build/bench/quillbox
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, inPage, scriptedDialogs } from '../../tests/e2e/harness.mjs';

const [quillbox] = process.argv.slice(2);
if (!quillbox) {
  console.error('usage: read-bench.mjs <quillbox>');
  process.exit(2);
}
const fileBytes = 1024 * 1024 * 1024;
const MiB = 1024 * 1024;
const bodyBytes = 256 * MiB;
const passes = 3;
// How the worker reads (4 MiB, several at once) and the most one call returns.
const ways = [
  { what: 'in 4 MiB ranges, 6 at a time', row: '4 MiB reads, 6 at a time', len: 4 * MiB, together: 6 },
  { what: 'in 16 MiB ranges, one at a time', row: '16 MiB reads, one at a time', len: 16 * MiB, together: 1 },
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const megabytesPerSecond = (ms) => fileBytes / 1e6 / (ms / 1000);

function catTime(file) {
  const start = performance.now();
  execFileSync('sh', ['-c', 'cat "$1" > /dev/null', 'sh', file]);
  return performance.now() - start;
}

/** A copy of `file` at `to` made durable, as a save is (fsync). */
function copyTime(file, to) {
  const start = performance.now();
  execFileSync('sh', ['-c', 'cat "$1" > "$2" && sync "$2"', 'sh', file, to]);
  const ms = performance.now() - start;
  rmSync(to);
  return ms;
}

const work = mkdtempSync(join(tmpdir(), 'qb-bench-read-'));
try {
  const file = join(work, 'big.mbox');
  const block = randomFillSync(Buffer.alloc(16 * MiB));
  const fd = openSync(file, 'w');
  for (let written = 0; written < fileBytes; written += block.length) writeSync(fd, block);
  closeSync(fd);
  const body = join(work, 'body.bin');
  const bodyFd = openSync(body, 'w');
  writeSync(bodyFd, Buffer.alloc(bodyBytes, 7));
  closeSync(bodyFd);
  // The first cat fills the page cache.
  catTime(file);

  const catTimes = [];
  const copyTimes = [];
  const readTimes = ways.map(() => []);
  const saveTimes = [];
  const dialogs = scriptedDialogs();
  const session = await launch({ program: quillbox, args: [`--drop=main:${work}`], env: dialogs.env });
  try {
    await session.driver.wait(async () => (await session.driver.getTitle()) === 'Quillbox', 20000);
    for (let pass = 0; pass < passes; pass++) {
      catTimes.push(catTime(file));
      for (const [index, way] of ways.entries()) {
        const { ok, err } = await inPage(
          session.driver,
          async (path, size, len, together) => {
            // Every answer goes on to a parse worker, as in the explorer (which
            // drops it: it is of no read of its own).
            const worker = new Worker('parse-worker.js', { type: 'module' });
            const start = performance.now();
            let next = 0;
            let total = 0;
            const reader = async () => {
              while (next < size) {
                const offset = next;
                next += len;
                const bytes = await window.__QUILLBOX__.invoke('explorer_read', { path, offset, len });
                total += bytes.byteLength;
                worker.postMessage({ op: 'readResult', gen: -1, reqId: 0, data: bytes }, [bytes]);
              }
            };
            await Promise.all(Array.from({ length: together }, reader));
            const ms = performance.now() - start;
            worker.terminate();
            if (total !== size) throw new Error(`read ${total} bytes of ${size}`);
            return ms;
          },
          file,
          fileBytes,
          way.len,
          way.together,
        );
        if (err) throw new Error(err);
        readTimes[index].push(ok);
      }
      copyTimes.push(copyTime(body, join(work, 'copied.bin')));
      const target = join(work, `saved-${pass}.bin`);
      dialogs.answer(target);
      const saved = await inPage(
        session.driver,
        async (size) => {
          const bytes = new Uint8Array(size).fill(7);
          const start = performance.now();
          const answer = await window.__QUILLBOX__.invoke('explorer_save_file', bytes, { headers: { name: 'saved.bin' } });
          return { ms: performance.now() - start, answer };
        },
        bodyBytes,
      );
      if (saved.err || saved.ok.answer !== target) throw new Error(`the save failed: ${saved.err ?? JSON.stringify(saved.ok.answer)}`);
      saveTimes.push(saved.ok.ms);
      rmSync(target);
    }
  } finally {
    await session.stop();
    dialogs.remove();
  }

  const cat = megabytesPerSecond(median(catTimes));
  const list = (times) => times.map((ms) => ms.toFixed(0)).join(', ');
  console.log(`cat of the 1 GiB file from the page cache: ${cat.toFixed(0)} MB/s (${list(catTimes)} ms)`);
  for (const [index, way] of ways.entries()) {
    const ours = megabytesPerSecond(median(readTimes[index]));
    console.log(`explorer_read of 1 GiB ${way.what}, from the page: ${ours.toFixed(0)} MB/s (${list(readTimes[index])} ms)`);
    console.log(`bench-row: explorer_read, ${way.row}|${ours.toFixed(0)}|cat from the page cache|${cat.toFixed(0)}|MB/s|ours>=1000`);
  }
  const bodyRate = (ms) => bodyBytes / 1e6 / (ms / 1000);
  const copy = bodyRate(median(copyTimes));
  const sent = bodyRate(median(saveTimes));
  console.log(`cat copying a 256 MiB file, then sync: ${copy.toFixed(0)} MB/s (${list(copyTimes)} ms)`);
  console.log(`explorer_save_file of 256 MiB from the page: ${sent.toFixed(0)} MB/s (${list(saveTimes)} ms)`);
  console.log(`bench-row: explorer_save_file, 256 MiB sent|${sent.toFixed(0)}|cat and sync of a copy|${copy.toFixed(0)}|MB/s|ours>=500`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
