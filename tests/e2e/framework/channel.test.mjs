import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, inPage, waitFor } from '../harness.mjs';

test('the main window opens with its page, and a command call gets its answer', async () => {
  const { driver, stop } = await launch();
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    const label = await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label');
    assert.equal(label, 'main');
    const answer = await inPage(driver, async () => window.__QUILLBOX__.invoke('echo', { text: 'hello', n: 3 }));
    assert.deepEqual(answer, { ok: { text: 'hello', n: 3 } });
    const unknown = await inPage(driver, async () => window.__QUILLBOX__.invoke('nosuch'));
    assert.deepEqual(unknown, { err: 'Command nosuch not found' });
  } finally {
    await stop();
  }
});

test('raw bodies and byte answers cross unchanged, and native events reach the page', async () => {
  const { driver, stop } = await launch();
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    const echoed = await inPage(driver, async () => {
      const bytes = new Uint8Array(5 * 1024 * 1024).map((_, i) => (i * 7) & 0xff);
      const answer = new Uint8Array(await window.__QUILLBOX__.invoke('echo', bytes, { headers: { name: 'a.bin' } }));
      return answer.length === bytes.length && answer.every((b, i) => b === bytes[i]);
    });
    assert.deepEqual(echoed, { ok: true });
    const event = await inPage(driver, async () => {
      const heard = new Promise((resolve) => window.__QUILLBOX__.listen('e2e-event', (e) => resolve(e.payload)));
      await window.__QUILLBOX__.invoke('emit_to_main', { quote: '"\u2028' });
      return heard;
    });
    assert.deepEqual(event, { ok: { quote: '"\u2028' } });
  } finally {
    await stop();
  }
});

test('raw bodies and byte answers of every size cross whole, large ones handed over beside the request and the response', async () => {
  const { driver, stop } = await launch();
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    // Sizes around the hand-over threshold, asked one by one and all at once,
    // so that answers waiting in the page cannot be mixed up.
    const sizes = [0, 1, 64 * 1024 - 1, 64 * 1024, 1024 * 1024 + 3, 20 * 1024 * 1024];
    const answers = await inPage(driver, async (lengths) => {
      const check = (bytes, len, seed) => {
        const view = new Uint8Array(bytes);
        return bytes instanceof ArrayBuffer && view.length === len && view.every((b, i) => b === ((seed + i) & 0xff));
      };
      const fill = (len, seed) => window.__QUILLBOX__.invoke('fill_bytes', { len, seed });
      const oneByOne = [];
      for (const [seed, len] of lengths.entries()) oneByOne.push(check(await fill(len, seed), len, seed));
      const together = await Promise.all(lengths.map((len, seed) => fill(len, seed + 100)));
      return { oneByOne, together: together.map((bytes, seed) => check(bytes, lengths[seed], seed + 100)) };
    }, sizes);
    assert.deepEqual(answers, { ok: { oneByOne: sizes.map(() => true), together: sizes.map(() => true) } });

    // The same sizes sent as raw bodies, one by one and all at once.
    const echoed = await inPage(driver, async (lengths) => {
      const bodies = lengths.map((len, seed) => new Uint8Array(len).map((_, i) => (seed * 13 + i) & 0xff));
      const same = (answer, body) => {
        const view = new Uint8Array(answer);
        return view.length === body.length && view.every((b, i) => b === body[i]);
      };
      const oneByOne = [];
      for (const body of bodies) oneByOne.push(same(await window.__QUILLBOX__.invoke('echo', body), body));
      const counts = await Promise.all(bodies.map((body) => window.__QUILLBOX__.invoke('byte_count', body.buffer)));
      return { oneByOne, counts };
    }, sizes);
    assert.deepEqual(echoed, { ok: { oneByOne: sizes.map(() => true), counts: sizes } });

    // A handed-over answer is an ordinary buffer: the page may change it and
    // hand it on to a worker.
    const ordinary = await inPage(driver, async () => {
      const bytes = await window.__QUILLBOX__.invoke('fill_bytes', { len: 1024 * 1024, seed: 0 });
      new Uint8Array(bytes)[0] = 200;
      const moved = structuredClone(bytes, { transfer: [bytes] });
      const again = new Uint8Array(await window.__QUILLBOX__.invoke('fill_bytes', { len: 1024 * 1024, seed: 0 }));
      return { detached: bytes.byteLength, moved: new Uint8Array(moved)[0], fresh: again[0] };
    });
    assert.deepEqual(ordinary, { ok: { detached: 0, moved: 200, fresh: 0 } });

    // Only the bridge holds the way in: neither the page nor a frame in it sees it.
    const hidden = await inPage(driver, async () => {
      const frame = document.createElement('iframe');
      await new Promise((resolve) => {
        frame.onload = resolve;
        document.body.append(frame);
      });
      return [typeof window.__QUILLBOX_TAKE_BYTES__, typeof frame.contentWindow.__QUILLBOX_TAKE_BYTES__];
    });
    assert.deepEqual(hidden, { ok: ['undefined', 'undefined'] });
  } finally {
    await stop();
  }
});
