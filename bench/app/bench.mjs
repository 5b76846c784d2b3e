// Benchmarks of the application's web-view layer, printed as figures (never
// asserted):
//   - start-up: from the program's start to the main page's first paint,
//     against the same web-view layer showing the same page without the
//     application's set-up, and against the floor: a bare GTK + WebKitGTK
//     window painting one static page from our page scheme;
//   - small command calls per second from the page (`path_exists`);
//   - the command channel's throughput for 64 MiB sent as a raw body (the
//     end-to-end shell's `byte_count`) and for 64 MiB returned as bytes
//     (its `fill_bytes`), each the median of a few calls.
//
// Run through scripts/bench app, or by hand after building quillbox,
// qb_e2e_shell and app_startup_floor (QB_TEST_BUILD=ON):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/app/bench.mjs build/bench/quillbox build/bench/tests/e2e/framework/qb_e2e_shell \
//       build/bench/bench/app/app_startup_floor
// or through the build: ninja -C build/bench bench_app
import { launch, inPage } from '../../tests/e2e/harness.mjs';

const [quillbox, shell, floorProgram] = process.argv.slice(2);
if (!quillbox || !shell || !floorProgram) {
  console.error('usage: bench.mjs <quillbox> <qb_e2e_shell> <app_startup_floor>');
  process.exit(2);
}
const startups = 9;
const callSeconds = 3;
const largeBytes = 64 * 1024 * 1024;
const largeCalls = 5;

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

/**
 * Milliseconds from the program's start to the page's first paint, and the
 * part of it before the page's load began (the process, GTK, the web
 * process, set-up).
 */
async function startupToFirstPaint({ driver, app }) {
  const { ok: page } = await inPage(driver, async () => {
    const firstPaint = () => performance.getEntriesByType('paint')[0];
    while (!firstPaint()) await new Promise((resolve) => setTimeout(resolve, 10));
    return { origin: performance.timeOrigin, paint: firstPaint().startTime };
  });
  return { ms: page.origin + page.paint - app.startedAt, beforeLoad: page.origin - app.startedAt };
}

// Taken in turns, so that a change in the machine's load touches each alike.
const figures = { ours: [], shell: [], floor: [] };
const programs = { ours: quillbox, shell, floor: floorProgram };
for (let run = 0; run < startups; run++) {
  for (const [name, program] of Object.entries(programs)) figures[name].push(await withProgram(program, startupToFirstPaint));
}
/** Medians over the starts of one program, with every start's figure. */
const summary = (starts) => {
  const times = starts.map((start) => start.ms);
  return { median: median(times), beforeLoad: median(starts.map((start) => start.beforeLoad)), times };
};
const ours = summary(figures.ours);
const layer = summary(figures.shell);
const floor = summary(figures.floor);
const list = (times) => times.map((ms) => ms.toFixed(0)).join(', ');
const line = (what, figure) =>
  `${what}: median ${figure.median.toFixed(0)} ms, of which ${figure.beforeLoad.toFixed(0)} ms before the page's load began (${list(figure.times)})`;
console.log(`start-up to first paint over ${startups} starts each`);
console.log(line('  quillbox', ours));
console.log(line('  web-view layer with the main page, no set-up', layer));
console.log(line('  floor: bare GTK + WebKitGTK, one static page', floor));
console.log(`bench-row: start-up to first paint|${ours.median.toFixed(0)}|bare GTK + WebKitGTK page|${floor.median.toFixed(0)}|ms|ours<=500`);
console.log(`bench-row: start-up to first paint|${ours.median.toFixed(0)}|web-view layer, main page|${layer.median.toFixed(0)}|ms|-`);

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
  await driver.manage().setTimeouts({ script: 300000 });
  const { ok, err } = await inPage(
    driver,
    async (size, calls) => {
      const bytes = new Uint8Array(size).map((_, i) => i & 0xff);
      const sent = [];
      const returned = [];
      for (let call = 0; call < calls; call++) {
        let start = performance.now();
        const count = await window.__QUILLBOX__.invoke('byte_count', bytes);
        sent.push(performance.now() - start);
        if (count !== size) throw new Error(`byte_count answered ${count}`);
        start = performance.now();
        const answer = await window.__QUILLBOX__.invoke('fill_bytes', { len: size, seed: call });
        returned.push(performance.now() - start);
        if (answer.byteLength !== size || new Uint8Array(answer)[size - 1] !== ((call + size - 1) & 0xff))
          throw new Error(`fill_bytes answered ${answer.byteLength} bytes`);
      }
      return { sent, returned };
    },
    largeBytes,
    largeCalls,
  );
  if (err) throw new Error(err);
  const megabytes = largeBytes / 1e6;
  for (const [what, times, goal] of [
    ['sent as a raw body', ok.sent, 500],
    ['returned as bytes', ok.returned, 1000],
  ]) {
    const ms = median(times);
    const rate = (megabytes * 1000) / ms;
    console.log(`64 MiB ${what}: median ${ms.toFixed(1)} ms over ${largeCalls} calls (${rate.toFixed(0)} MB/s)`);
    console.log(`bench-row: 64 MiB ${what} through the command channel|${rate.toFixed(0)}|-|0|MB/s|ours>=${goal}`);
  }
});
