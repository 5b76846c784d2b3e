// Benchmarks of the application's web-view layer, printed as figures (never
// asserted):
//   - start-up: from the program's start to the main page's first paint;
//   - small command calls per second from the page (`path_exists`);
//   - the time to send 64 MiB of raw body and get the 64 MiB back as bytes
//     (the end-to-end shell's `echo`, as the application has no byte command).
//
// Run by hand after building quillbox and qb_e2e_shell (QB_TEST_BUILD=ON):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/app/bench.mjs build/e2e/quillbox build/e2e/tests/e2e/framework/qb_e2e_shell
// or through the build: ninja -C build/e2e bench_app
import { launch, inPage } from '../../tests/e2e/harness.mjs';

const [quillbox, shell] = process.argv.slice(2);
if (!quillbox || !shell) {
  console.error('usage: bench.mjs <quillbox> <qb_e2e_shell>');
  process.exit(2);
}
const startups = 9;
const callSeconds = 3;
const largeBytes = 64 * 1024 * 1024;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function withProgram(program, body) {
  const session = await launch({ program });
  try {
    await session.driver.wait(async () => (await session.driver.getTitle()) === 'Quillbox', 20000);
    return await body(session);
  } finally {
    await session.stop();
  }
}

/** Milliseconds from the program's start to the page's first paint. */
async function startupToFirstPaint({ driver, app }) {
  const { ok: page } = await inPage(driver, async () => {
    const firstPaint = () => performance.getEntriesByType('paint')[0];
    while (!firstPaint()) await new Promise((resolve) => setTimeout(resolve, 10));
    return { origin: performance.timeOrigin, paint: firstPaint().startTime, name: firstPaint().name };
  });
  return { ms: page.origin + page.paint - app.startedAt, name: page.name };
}

/** Median milliseconds to first paint over `startups` starts of `program`. */
async function medianStartup(program) {
  const times = [];
  for (let run = 0; run < startups; run++) times.push((await withProgram(program, startupToFirstPaint)).ms);
  return { median: median(times), times };
}

// The floor: the same web-view layer and page scheme without the
// application's set-up (database, keyring, start-up thread, menu).
const ours = await medianStartup(quillbox);
const floor = await medianStartup(shell);
const list = (times) => times.map((ms) => ms.toFixed(0)).join(', ');
console.log(
  `start-up to first paint: median ${ours.median.toFixed(0)} ms over ${startups} starts (${list(ours.times)}); ` +
    `web-view layer alone ${floor.median.toFixed(0)} ms (${list(floor.times)})`,
);
console.log(`bench-row: start-up to first paint|${ours.median.toFixed(0)}|web-view layer alone|${floor.median.toFixed(0)}|ms|ours<=500`);

await withProgram(quillbox, async ({ driver }) => {
  const { ok, err } = await inPage(
    driver,
    async (seconds) => {
      const start = performance.now();
      let calls = 0;
      while (performance.now() - start < seconds * 1000) {
        await window.__QUILLBOX__.invoke('path_exists', { path: '/tmp' });
        calls++;
      }
      return { calls, ms: performance.now() - start };
    },
    callSeconds,
  );
  if (err) throw new Error(err);
  const perSecond = (ok.calls * 1000) / ok.ms;
  console.log(`path_exists calls: ${perSecond.toFixed(0)} per second (${ok.calls} in ${ok.ms.toFixed(0)} ms)`);
});

await withProgram(shell, async ({ driver }) => {
  const { ok, err } = await inPage(
    driver,
    async (size) => {
      const bytes = new Uint8Array(size).map((_, i) => i & 0xff);
      const start = performance.now();
      const answer = await window.__QUILLBOX__.invoke('echo', bytes);
      const ms = performance.now() - start;
      return { ms, length: answer.byteLength };
    },
    largeBytes,
  );
  if (err) throw new Error(err);
  if (ok.length !== largeBytes) throw new Error(`echo answered ${ok.length} bytes`);
  const mib = largeBytes / (1024 * 1024);
  const throughput = (2 * mib * 1000) / ok.ms;
  console.log(`64 MiB sent and returned as bytes: ${ok.ms.toFixed(0)} ms (${throughput.toFixed(0)} MiB/s both ways)`);
  console.log(`bench-row: 64 MiB through the command channel, both ways|${throughput.toFixed(0)}|-|0|MiB/s|-`);
});
