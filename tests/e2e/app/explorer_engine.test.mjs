import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage, waitFor } from '../harness.mjs';

// The page of the window WebDriver is on, by its label.
async function switchToWindow(driver, label) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label')) === label) return;
  }
  throw new Error(`no window labelled ${label}`);
}

test('the parse worker, served from the pages, opens an MBOX of 10,000 messages and lists it', async () => {
  const { driver, stop } = await launch({ args: ['--open-window=explorer'] });
  try {
    await waitFor(driver, async () => (await driver.getAllWindowHandles()).length === 2, '2 windows');
    await switchToWindow(driver, 'explorer');
    const answer = await inPage(
      driver,
      async (count) => {
        // A generated MBOX, handed to the worker as a file object; the
        // worker runs under the page's policy, from the application's scheme.
        const parts = [];
        for (let i = 0; i < count; i++) {
          const date = new Date(Date.UTC(2024, 0, 1) + i * 60_000).toUTCString();
          const body = i % 100 === 0 ? 'From the desk of nobody\n>From quoted\n' : `Body ${i}\n`;
          parts.push(`From sender${i}@example.com Mon Jan  1 00:00:00 2024\nFrom: Sender ${i} <s${i}@example.com>\nSubject: Message ${i}\nDate: ${date}\n\n${body}\n`);
        }
        const file = new File(parts, 'generated.mbox');
        const worker = new Worker('parse-worker.js', { type: 'module' });
        const waiting = new Map();
        let next = 1;
        worker.onmessage = (event) => {
          const message = event.data;
          if (message.kind === 'res' || message.kind === 'err') waiting.get(message.reqId)?.(message);
        };
        const errors = [];
        worker.onerror = (event) => errors.push(String(event.message));
        const call = (op, fields = {}) =>
          new Promise((resolve) => {
            const reqId = next++;
            waiting.set(reqId, resolve);
            worker.postMessage({ op, reqId, ...fields });
          });
        try {
          await call('init', { gen: 1 });
          const opened = await call('addFile', { file });
          const folderId = opened.result?.folderId;
          const list = await call('list', { q: { folderId, sort: 'date-desc', locale: 'en', query: '', offset: 0, limit: 20 } });
          const hits = await call('list', { q: { folderId, sort: 'date-desc', locale: 'en', query: 'message 9999', offset: 0, limit: 5 } });
          const loaded = await call('load', { id: list.result.items[0].id });
          return {
            opened: opened.result ?? opened.message,
            total: list.result.total,
            rows: list.result.items.length,
            first: list.result.items[0].subject,
            hits: hits.result.items.map((h) => h.subject),
            text: loaded.result?.text ?? loaded.message,
            errors,
          };
        } finally {
          worker.terminate();
        }
      },
      10_000,
    );
    assert.equal(answer.err, undefined, answer.err);
    const result = answer.ok;
    assert.deepEqual(result.errors, []);
    assert.equal(result.opened.ok, true);
    assert.equal(result.opened.format, 'mbox');
    assert.equal(result.total, 10_000);
    assert.equal(result.rows, 20);
    assert.equal(result.first, 'Message 9999');
    assert.deepEqual(result.hits, ['Message 9999']);
    assert.equal(result.text.trim(), 'Body 9999');
  } finally {
    await stop();
  }
});
