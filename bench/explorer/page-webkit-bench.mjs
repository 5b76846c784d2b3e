// The explorer page in the real explorer window with a 10,000-message MBOX:
// frame times while the list scrolls (requestAnimationFrame intervals),
// the time from a click on a row to its message in the reading pane, and
// the time from typing a search (after the page's 220 ms typing delay) to
// its hits. The native explorer commands answer from memory (the scripted
// bridge of the end-to-end tests), so the figures are the page's and the
// worker's own. Figures are printed, never asserted; the goals are 16 ms,
// 100 ms and 200 ms.
//
// Run by hand after building the test build (scripts/build test):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
//     node bench/explorer/page-webkit-bench.mjs build/test/quillbox
import { launch, inPage, switchToWindow } from '../../tests/e2e/harness.mjs';
import { startScripted } from '../../tests/e2e/explorer/scripted-bridge.mjs';

const COUNT = 10_000;
const [program] = process.argv.slice(2);
if (!program) {
  console.error('usage: page-webkit-bench.mjs <quillbox>');
  process.exit(2);
}

function mbox(count) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    const date = new Date(Date.UTC(2020, 0, 1) + i * 3_600_000).toUTCString();
    parts.push(`From s${i}@example.com Mon Jan  1 00:00:00 2024\nFrom: Sender ${i % 97} <s${i % 97}@example.com>\nTo: r@example.org\n` +
      `Subject: Report ${i} about topic${i % 50}\nDate: ${date}\n\nBody ${i} with some words in it.\n\n`);
  }
  return parts.join('');
}

const text = mbox(COUNT);
const session = await launch({ program, args: ['--open-window=explorer'] });
try {
  const { driver } = session;
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 20000, 'the explorer window');
  await switchToWindow(driver, 'explorer');
  await driver.manage().window().setRect({ width: 1280, height: 900 });
  await driver.manage().setTimeouts({ script: 300_000 });
  const started = await inPage(driver, startScripted, { '/b/big.mbox': text }, { '/b': [{ path: '/b/big.mbox', name: 'big.mbox', size: Buffer.byteLength(text) }] }, {});
  if (started.err) throw new Error(started.err);
  const { ok, err } = await inPage(driver, async (count) => {
    const root = document.getElementById('scripted-root');
    const until = async (test, ms = 60_000, what = '') => {
      const end = performance.now() + ms;
      while (!test()) {
        if (performance.now() > end) {
          const list = root.querySelector('#message-list');
          throw new Error(`timed out: ${what}; rows ${root.querySelectorAll('.msg-row').length}, loaded ${root.querySelectorAll('.msg-row[data-id]').length}, scrollTop ${list?.scrollTop}, height ${list?.clientHeight}, spacer ${list?.firstElementChild?.style.height}, count ${root.querySelector('#count-line')?.textContent}, status ${root.querySelector('#status-line')?.textContent}`);
        }
        await new Promise((r) => requestAnimationFrame(r));
      }
    };
    const opened = performance.now();
    window.__scripted.fire('drag-drop', { paths: ['/b'] });
    await until(() => root.querySelector('#count-line')?.textContent.includes(count.toLocaleString('en')));
    const openMs = performance.now() - opened;
    const size = root.querySelector('#page-size');
    size.value = 'all';
    size.dispatchEvent(new Event('change', { bubbles: true }));
    await until(() => root.querySelector('.msg-row .msg-subject'));

    // Scrolling: 240 frames, 3 screens a second.
    const list = root.querySelector('#message-list');
    const gaps = [];
    let last = performance.now();
    for (let i = 0; i < 240; i++) {
      list.scrollTop += list.clientHeight / 20;
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
    }
    gaps.sort((a, b) => a - b);

    // Opening: a click on a row until its subject is in the pane.
    const openTimes = [];
    await until(() => root.querySelectorAll('.msg-row[data-id]').length >= 8, 10_000, 'rows');
    for (let i = 0; i < 10; i++) {
      const rows = [...root.querySelectorAll('.msg-row[data-id]')];
      const row = rows[Math.min(rows.length - 1, 2 + i)];
      const subject = row.querySelector('.msg-subject').textContent;
      const t0 = performance.now();
      row.click();
      await until(() => root.querySelector('.pane-subject')?.textContent === subject, 10_000);
      openTimes.push(performance.now() - t0);
    }
    openTimes.sort((a, b) => a - b);

    // Searching: from the end of the typing delay to the hits on screen.
    const searchTimes = [];
    const input = root.querySelector('#search');
    for (const query of ['topic7', 'sender 42', 'report 99', 'topic1 report']) {
      const before = root.querySelector('#count-line').textContent;
      const t0 = performance.now();
      input.value = query;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await until(() => root.querySelector('#count-line').textContent !== before, 10_000);
      searchTimes.push(performance.now() - t0 - 220);
    }
    const pick = (list, q) => list[Math.min(list.length - 1, Math.floor(q * list.length))];
    return {
      openMs, frames: { median: pick(gaps, 0.5), p95: pick(gaps, 0.95), max: gaps.at(-1) },
      open: { median: pick(openTimes, 0.5), max: openTimes.at(-1) }, search: searchTimes,
    };
  }, COUNT);
  if (err) throw new Error(err);
  const f = (n) => `${n.toFixed(1)} ms`;
  console.log(`explorer page, ${COUNT} messages in one MBOX (${(Buffer.byteLength(text) / 1e6).toFixed(1)} MB)`);
  console.log(`  file open to full count:   ${f(ok.openMs)}`);
  console.log(`  scroll frame interval:     median ${f(ok.frames.median)}, p95 ${f(ok.frames.p95)}, max ${f(ok.frames.max)} (goal < 16 ms)`);
  console.log(`  click to message shown:    median ${f(ok.open.median)}, max ${f(ok.open.max)} (goal < 100 ms)`);
  console.log(`  search to hits (no delay): ${ok.search.map(f).join(', ')} (goal < 200 ms)`);
} finally {
  await session.stop();
}
