// Mail files of several gigabytes in the explorer of the real application:
// an MBOX over 1 GB and one over 4 GB (sparse files, so they cost no disk)
// open in the mail view, list their first messages while the rest is still
// being read, and show them; no "too large" refusal comes up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, invokeIn, switchToWindow } from '../harness.mjs';

/** Two messages and then a hole up to `size` bytes: the second message runs to the end. */
function sparseMbox(path, size, subject) {
  const message = (n, title) =>
    `From sender${n}@example.com Mon Jan  1 00:00:00 2024\nFrom: Sender ${n} <sender${n}@example.com>\n` +
    `Subject: ${title}\nDate: Tue, ${n + 1} Jan 2024 10:00:00 +0000\n\nBody of ${title}.\n\n`;
  writeFileSync(path, message(1, subject) + message(2, `${subject}, the long one`));
  truncateSync(path, size);
}

/** The texts of the elements `selector` finds in the current window. */
const texts = (driver, selector) => driver.executeScript(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);

test('MBOX files over 1 GB and over 4 GB open in the mail view and show their messages', async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'qb-e2e-big-'));
  const files = [
    { name: 'over-1-gb.mbox', size: 1_200_000_000, subject: 'Minutes of the first gigabyte' },
    { name: 'over-4-gb.mbox', size: 4_500_000_000, subject: 'Minutes beyond four gigabytes' },
  ];
  for (const file of files) sparseMbox(join(work, file.name), file.size, file.subject);
  const { driver, stop } = await launch({ args: [`--drop=main:${work}`] });
  try {
    for (const file of files) {
      await t.test(file.name, async () => {
        await switchToWindow(driver, 'main');
        const opened = await invokeIn(driver, 'open_explorer_window', { request: { kind: 'folder', path: join(work, file.name) } });
        assert.deepEqual(opened, { ok: null });
        await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 20000, 'the explorer window');
        await switchToWindow(driver, 'explorer');
        // Listed while the rest of the file is still being read.
        await driver.wait(async () => (await texts(driver, '.msg-row .msg-subject')).includes(file.subject), 60000, 'the first message listed');
        assert.ok((await texts(driver, '#folder-select option')).some((option) => option.startsWith(`${file.name} · `)));
        assert.deepEqual(await texts(driver, '.card-error'), []);
        await driver.executeScript(
          `[...document.querySelectorAll('.msg-row')].find((row) => row.querySelector('.msg-subject')?.textContent === ${JSON.stringify(file.subject)}).click()`,
        );
        await driver.wait(async () => (await texts(driver, '.pane-subject')).includes(file.subject), 20000, 'the message shown');
        if (file.size >= 4_000_000_000) assert.ok((await texts(driver, '#explorer-notes li')).some((note) => note.includes(file.name)), 'the big-file notice');
        // Closing the view stops the reading of the rest.
        await driver.executeScript("document.getElementById('close-viewer').click()");
        await driver.wait(async () => (await texts(driver, '#close-viewer')).length === 0, 20000, 'the view closed');
      });
    }
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
});
