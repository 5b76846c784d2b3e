// Reading a 1 GiB file from the page through `explorer_read` in 16 MiB
// ranges, as the explorer's parse worker reads, against `cat file >
// /dev/null` reading the same file from the page cache. Figures are printed,
// never asserted. The file's folder is dropped on the main window, which
// makes it readable there.
//
// Run by hand after building quillbox (QB_TEST_BUILD=ON):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/read-bench.mjs build/bench/quillbox
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, inPage } from '../../tests/e2e/harness.mjs';

const [quillbox] = process.argv.slice(2);
if (!quillbox) {
  console.error('usage: read-bench.mjs <quillbox>');
  process.exit(2);
}
const fileBytes = 1024 * 1024 * 1024;
const range = 16 * 1024 * 1024;
const passes = 3;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const megabytesPerSecond = (ms) => fileBytes / 1e6 / (ms / 1000);

const work = mkdtempSync(join(tmpdir(), 'qb-bench-read-'));
try {
  const file = join(work, 'big.mbox');
  const block = randomFillSync(Buffer.alloc(range));
  const fd = openSync(file, 'w');
  for (let written = 0; written < fileBytes; written += range) writeSync(fd, block);
  closeSync(fd);

  // The peer: cat from the page cache (the first run fills it).
  const catTimes = [];
  for (let pass = 0; pass <= passes; pass++) {
    const start = performance.now();
    execFileSync('sh', ['-c', 'cat "$1" > /dev/null', 'sh', file]);
    if (pass > 0) catTimes.push(performance.now() - start);
  }

  const session = await launch({ program: quillbox, args: [`--drop=main:${work}`] });
  let readTimes;
  try {
    await session.driver.wait(async () => (await session.driver.getTitle()) === 'Quillbox', 20000);
    const { ok, err } = await inPage(
      session.driver,
      async (path, size, len, count) => {
        const times = [];
        for (let pass = 0; pass < count; pass++) {
          const start = performance.now();
          let total = 0;
          for (let offset = 0; offset < size; offset += len) {
            const bytes = await window.__QUILLBOX__.invoke('explorer_read', { path, offset, len });
            total += bytes.byteLength;
          }
          times.push(performance.now() - start);
          if (total !== size) throw new Error(`read ${total} bytes of ${size}`);
        }
        return times;
      },
      file,
      fileBytes,
      range,
      passes,
    );
    if (err) throw new Error(err);
    readTimes = ok;
  } finally {
    await session.stop();
  }

  const ours = megabytesPerSecond(median(readTimes));
  const cat = megabytesPerSecond(median(catTimes));
  const list = (times) => times.map((ms) => ms.toFixed(0)).join(', ');
  console.log(`explorer_read of 1 GiB in 16 MiB ranges from the page: ${ours.toFixed(0)} MB/s (${list(readTimes)} ms)`);
  console.log(`cat of the same file from the page cache: ${cat.toFixed(0)} MB/s (${list(catTimes)} ms)`);
  console.log(`bench-row: explorer_read of 1 GiB in 16 MiB ranges|${ours.toFixed(0)}|cat from the page cache|${cat.toFixed(0)}|MB/s|ours>=1000`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
