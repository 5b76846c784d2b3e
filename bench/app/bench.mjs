// Benchmarks of the application's web-view layer, printed as figures (never
// asserted):
//   - start-up: from the program's start to the main page's first paint,
//     against the same web-view layer showing the same page without the
//     application's set-up, and against the floor: a bare GTK + WebKitGTK
//     window painting one static page from our page scheme;
//   - small command calls per second from the page (`path_exists`);
//   - the time to send 64 MiB of raw body and get the 64 MiB back as bytes
//     (the end-to-end shell's `echo`, as the application has no byte command).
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
