// explorer_read of the real application through the command channel: ranges
// of a file larger than one read arrive whole and exact (large answers reach
// the page beside the scheme response), and the command's limit, sandbox and
// window capabilities hold as they do for small answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomFillSync } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, inPage, invokeIn, switchToWindow, waitFor } from '../harness.mjs';

const MAX_READ = 16 * 1024 * 1024;

test('explorer_read returns exact ranges of a large file and keeps its errors', async () => {
  const work = mkdtempSync(join(tmpdir(), 'qb-e2e-read-'));
  const mail = join(work, 'mail');
  mkdirSync(join(mail, 'sub'), { recursive: true });
  const content = randomFillSync(Buffer.alloc(MAX_READ + 4 * 1024 * 1024 + 5));
  const big = join(mail, 'big.mbox');
  writeFileSync(big, content);
  writeFileSync(join(work, 'outside.mbox'), 'From x\n');
  const { driver, stop } = await launch({ args: [`--drop=main:${mail}`, '--open-window=print'] });
  try {
    await waitFor(driver, async () => (await driver.getAllWindowHandles()).length === 2, '2 windows');
    await switchToWindow(driver, 'main');

    const ranges = [
      { offset: 0, len: MAX_READ },
      { offset: MAX_READ, len: MAX_READ },
      { offset: 12345, len: 70000 },
      { offset: content.length - 10, len: MAX_READ },
      { offset: content.length, len: MAX_READ },
      { offset: 0, len: 0 },
    ];
    const read = await inPage(driver, async (path, asked) => {
      const hex = async (bytes) =>
        [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
      const results = [];
      for (const { offset, len } of asked) {
        const bytes = await window.__QUILLBOX__.invoke('explorer_read', { path, offset, len });
        results.push({ length: bytes.byteLength, sha256: await hex(bytes) });
      }
      return results;
    }, big, ranges);
    const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
    const expected = ranges.map(({ offset, len }) => {
      const slice = content.subarray(Math.min(offset, content.length), Math.min(offset + len, content.length));
      return { length: slice.length, sha256: sha256(slice) };
    });
    assert.deepEqual(read, { ok: expected });

    const refusals = [
      { name: 'a range past the limit', args: { path: big, offset: 0, len: MAX_READ + 1 }, err: 'TOO_LARGE' },
      { name: 'a file outside the roots', args: { path: join(work, 'outside.mbox'), offset: 0, len: 7 }, err: 'NOT_ALLOWED' },
      { name: 'a folder', args: { path: join(mail, 'sub'), offset: 0, len: 7 }, err: 'READ_FAILED' },
      { name: 'a missing file', args: { path: join(mail, 'gone.mbox'), offset: 0, len: 7 }, err: 'NOT_FOUND' },
    ];
    for (const { name, args, err } of refusals) assert.deepEqual(await invokeIn(driver, 'explorer_read', args), { err }, name);

    // A window without the command's capability gets none of the bytes.
    await switchToWindow(driver, 'print');
    assert.deepEqual(await invokeIn(driver, 'explorer_read', { path: big, offset: 0, len: MAX_READ }), { err: 'NOT_ALLOWED' });
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
});
