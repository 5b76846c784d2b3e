// Outlook files in the explorer of the program's real window, opened as a
// user opens them (see webkit-support.mjs): for each sample file, the time
// from the request to its full message list, against `readpst -D` (pst-utils)
// and pffexport (pff-tools) run over the same file in the same rounds, each
// writing to a scratch folder (their fastest way to produce a listing).
//
// Run through scripts/bench explorer, or by hand after scripts/build bench:
//   taskset -c 0-3 xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/outlook-webkit-bench.mjs build/bench/quillbox [file ...]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { explorerSession, median, timed } from './webkit-support.mjs';

const ROUNDS = 3;
const [program, ...given] = process.argv.slice(2);
if (!program) {
  console.error('usage: outlook-webkit-bench.mjs <quillbox> [file ...]');
  process.exit(2);
}
const samples = path.resolve(import.meta.dirname, '../../ui/node_modules/pst-extractor/example/testdata');
const files = given.length > 0 ? given : ['enron.pst', 'pstextractortest@outlook.com.ost', 'pstextractortestpdf@outlook.com.ost'].map((f) => path.join(samples, f));

/** A peer's time: it writes its export into a scratch folder made for it. */
function peer(command, args) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'outlook-bench-'));
  try {
    return timed(command, args(scratch));
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// The files are copied into a folder of their own, which is dropped on the
// main window so that the explorer may read them.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qb-bench-outlook-'));
try {
  const copies = files.map((file) => {
    const copy = path.join(dir, path.basename(file));
    fs.copyFileSync(file, copy);
    return copy;
  });
  const session = await explorerSession(program, dir);
  try {
    for (const file of copies) {
      const ours = [];
      const readpst = [];
      const pffexport = [];
      for (let round = 0; round < ROUNDS; round++) {
        const page = await session.open(file);
        ours.push(page.added.answered - page.asked);
        await session.close();
        readpst.push(peer('readpst', (out) => ['-D', '-j', '0', '-q', '-te', '-o', out, file]));
        pffexport.push(peer('pffexport', (out) => ['-q', '-m', 'items', '-f', 'text', '-t', path.join(out, 'x'), file]));
      }
      const list = (times) => times.map((ms) => ms.toFixed(0)).join(', ');
      const name = path.basename(file);
      console.log(`${name} (${(fs.statSync(file).size / 1e6).toFixed(1)} MB), ${ROUNDS} rounds:`);
      console.log(`  explorer, request to full message list: ${list(ours)} ms`);
      console.log(`  readpst -D: ${list(readpst)} ms; pffexport: ${list(pffexport)} ms`);
      console.log(`bench-row: listing ${name}|${median(ours).toFixed(0)}|readpst -D|${median(readpst).toFixed(0)}|ms|ratio<=1`);
      console.log(`bench-row: listing ${name}|${median(ours).toFixed(0)}|pffexport|${median(pffexport).toFixed(0)}|ms|ratio<=1`);
    }
  } finally {
    await session.stop();
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
