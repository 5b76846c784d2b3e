// The explorer page in the real application window, on a scripted bridge
// (the native explorer commands answer from memory): sources from a dropped
// folder, the list, search, order, the reading pane with hostile HTML (a
// loopback server counts what the page would fetch), the source view,
// saving an attachment, printing marked messages, the keyboard; and
// screenshots in light and dark.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, inPage, switchToWindow, waitFor } from '../harness.mjs';
import { startScripted } from './scripted-bridge.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', '..', '..', 'ui', 'package.json'));
const { By, Key } = require('selenium-webdriver');
const SHOTS = process.env.QB_E2E_SHOTS ?? '';

/** A loopback HTTP server that counts every request. */
async function countingServer() {
  let count = 0;
  const server = createServer((req, res) => {
    count++;
    res.writeHead(200, { 'content-type': 'image/png' });
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, count: () => count, close: () => new Promise((r) => server.close(r)) };
}

function eml({ from, subject, date, body, html, attachment }) {
  const head = `From: ${from}\r\nTo: Reader <reader@example.org>\r\nSubject: ${subject}\r\nDate: ${date}\r\nMIME-Version: 1.0\r\n`;
  if (html) return `${head}Content-Type: text/html; charset=utf-8\r\n\r\n${html}\r\n`;
  if (attachment) {
    return `${head}Content-Type: multipart/mixed; boundary="b1"\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n${body}\r\n` +
      `--b1\r\nContent-Type: application/octet-stream; name="${attachment.name}"\r\nContent-Disposition: attachment; filename="${attachment.name}"\r\n` +
      `Content-Transfer-Encoding: base64\r\n\r\n${Buffer.from(attachment.bytes).toString('base64')}\r\n--b1--\r\n`;
  }
  return `${head}Content-Type: text/plain; charset=utf-8\r\n\r\n${body}\r\n`;
}

function mbox(count) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    const date = new Date(Date.UTC(2024, 0, 1) + i * 3_600_000).toUTCString();
    const subject = i === 7 ? 'Invoice 2024 for March' : `Weekly report ${i}`;
    parts.push(`From sender${i}@example.com Mon Jan  1 00:00:00 2024\n${eml({ from: `Sender ${i} <s${i}@example.com>`, subject, date, body: `Body of message ${i}` }).replaceAll('\r\n', '\n')}\n`);
  }
  return parts.join('');
}

test('the explorer page opens, lists, reads safely, saves and prints', async (t) => {
  const server = await countingServer();
  const remote = `http://127.0.0.1:${server.port}`;
  const host = `127.0.0.1:${server.port}`;
  // Remote references in the spellings the engine still fetches: each is blocked and counted.
  const spelled = [`http:/${host}/a.png`, `http:\\\\${host}/b.png`, `ht&#9;tp://${host}/c.png`, `ht&#10;tp://${host}/d.png`, `http:${host}/e.png`]
    .map((src) => `<img src="${src}">`).join('');
  const hostile = `<html><head><meta http-equiv="refresh" content="0;url=${remote}/refresh"><base href="${remote}/">` +
    `<style>body{background:url(${remote}/bg.png)} @import url(${remote}/x.css); p{background:url(\\68ttp://${host}/f.png)}` +
    ` q{background:image-set("${remote}/g.png" 1x)} b{background:-webkit-image-set(url(${remote}/h.png) 1x)} @\\69mport "${remote}/i.css";</style>` +
    `<link rel="prefetch" href="${remote}/prefetch"></head><body><p id="text">Hello</p><img src="${remote}/pixel.png">${spelled}` +
    `<div style="background:\\75 rl(${remote}/j.png)">styled</div>` +
    `<img src="x" onerror="window.parent.__pwned = 1"><script>window.parent.__pwned = 1</script>` +
    `<iframe src="${remote}/frame"></iframe><object data="${remote}/object"></object><embed src="${remote}/embed">` +
    `<svg onload="window.parent.__pwned = 1"><image href="${remote}/svg.png"/></svg><style>p{}</style><p title="</style><img src=x onerror=window.parent.__pwned=1>">t</p>` +
    `<form action="${remote}/form"><input name="a"><button>Send</button></form><a href="javascript:window.parent.__pwned=1">bad</a>` +
    `<a href="data:text/html,<script>1</script>">data</a><a href="https://example.org/ok">ok</a><img src='${remote}/dangling?</body></html>`;
  const attachmentBytes = [0, 1, 2, 250, 251, 252, 13, 10, 255];
  const files = {
    '/m/box/a.eml': eml({ from: 'Alice <alice@example.com>', subject: 'Hostile newsletter', date: 'Thu, 07 Mar 2024 10:00:00 +0000', html: hostile }),
    '/m/box/sub/b.eml': eml({ from: 'Bob <bob@example.com>', subject: 'Re: Q3/Q4 plan?', date: 'Fri, 08 Mar 2024 10:00:00 +0000', body: 'See https://example.org/plan.', attachment: { name: 'data.bin', bytes: attachmentBytes } }),
    '/m/box/c.zip': 'PK',
    '/m/box/d.qbvault': 'QB',
    '/m/big/all.mbox': mbox(60),
    '/m/c/inside.eml': eml({ from: 'Zed <z@example.com>', subject: 'From the ZIP', date: 'Sat, 09 Mar 2024 10:00:00 +0000', body: 'zip' }),
    '/m/d/secret.eml': eml({ from: 'Vera <v@example.com>', subject: 'From the vault', date: 'Sun, 10 Mar 2024 10:00:00 +0000', body: 'vault' }),
  };
  const listings = {
    '/m/box': [
      { path: '/m/box/a.eml', name: 'a.eml', size: files['/m/box/a.eml'].length },
      { path: '/m/box/sub/b.eml', name: 'b.eml', size: Buffer.byteLength(files['/m/box/sub/b.eml']), folder: 'sub' },
      { path: '/m/box/c.zip', name: 'c.zip', size: 2 },
      { path: '/m/box/d.qbvault', name: 'd.qbvault', size: 2 },
    ],
    '/m/big': [{ path: '/m/big/all.mbox', name: 'all.mbox', size: Buffer.byteLength(files['/m/big/all.mbox']) }],
    '/m/c': [{ path: '/m/c/inside.eml', name: 'inside.eml', size: Buffer.byteLength(files['/m/c/inside.eml']) }],
    '/m/d': [{ path: '/m/d/secret.eml', name: 'secret.eml', size: Buffer.byteLength(files['/m/d/secret.eml']) }],
  };
  const archives = { unpacked: { '/m/box/c.zip': '/m/c' }, vaultPassword: 'correct horse', decrypted: { '/m/box/d.qbvault': '/m/d' } };
  const { driver, stop } = await launch({ args: ['--open-window=explorer'] });
  try {
    await waitFor(driver, async () => (await driver.getAllWindowHandles()).length === 2, '2 windows');
    await switchToWindow(driver, 'explorer');
    await driver.manage().window().setRect({ width: 1280, height: 860 });
    const started = await inPage(driver, startScripted, files, listings, archives);
    assert.equal(started.err, undefined, started.err);
    const shot = async (name) => {
      if (!SHOTS) return;
      mkdirSync(SHOTS, { recursive: true });
      // Two frames, so the picture shows what the page holds now.
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))');
      writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
    };
    const root = () => driver.findElement(By.id('scripted-root'));
    const subjects = () => driver.executeScript("return [...document.querySelectorAll('#scripted-root .msg-row .msg-subject')].map((e) => e.textContent)");
    const paneSubject = () => driver.executeScript("return document.querySelector('#scripted-root .pane-subject')?.textContent ?? ''");
    const shows = (css) => waitFor(driver, async () => (await root().findElements(By.css(css))).length > 0, css);
    await shot('explorer-empty-light');

    await t.test('a dropped folder gives labelled sources and lists its archives without a dialog', async () => {
      await driver.executeScript("window.__scripted.fire('drag-drop', {paths: ['/m/box']})");
      await shows('#explorer-archives');
      await waitFor(driver, async () => (await root().findElements(By.css('#folder-select option'))).length === 2, 'both folders in the list');
      const options = await Promise.all((await root().findElements(By.css('#folder-select option'))).map((o) => o.getText()));
      assert.deepEqual(options.sort(), ['box · 1', 'box/sub · 1']);
      const archives = await root().findElement(By.id('explorer-archives')).getText();
      assert.match(archives, /c\.zip/);
      assert.match(archives, /d\.qbvault/);
      assert.equal((await root().findElements(By.css('[role="dialog"]'))).length, 0);
    });

    await t.test('hostile HTML runs nothing, loads nothing and shows what it blocked', async () => {
      const select = await root().findElement(By.id('folder-select'));
      await driver.executeScript("const s = arguments[0]; const o = [...s.options].find((x) => x.text.startsWith('box ·')); s.value = o.value; s.dispatchEvent(new Event('change', {bubbles: true}));", select);
      await waitFor(driver, async () => JSON.stringify(await subjects()) === '["Hostile newsletter"]', 'the folder box');
      await root().findElement(By.css('.msg-row[data-id]')).click();
      await shows('iframe.mail-frame');
      await shows('#blocked-count');
      // Whatever the message could fetch is fetched before its frame's load ends.
      await waitFor(
        driver,
        () => driver.executeScript(`const d = document.querySelector('iframe.mail-frame').contentDocument;
          return d?.URL === 'about:srcdoc' && d.readyState === 'complete'`),
        'the message frame has loaded',
      );
      const blocked = await root().findElement(By.id('blocked-count')).getAttribute('data-count');
      assert.equal(blocked, '13', 'six images, four url()s or image sets, two import rules and the styled block');
      const inside = await driver.executeScript(`const d = document.querySelector('iframe.mail-frame').contentDocument;
        return {pwned: window.__pwned ?? null, scripts: d.querySelectorAll('script,form,input,button,link,meta[http-equiv=refresh],base,iframe,object,embed,svg').length,
          handlers: [...d.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length,
          hrefs: [...d.querySelectorAll('a')].map((a) => a.getAttribute('href')), text: d.getElementById('text')?.textContent,
          sandbox: document.querySelector('iframe.mail-frame').getAttribute('sandbox')}`);
      assert.deepEqual(inside, { pwned: null, scripts: 0, handlers: 0, hrefs: [null, null, 'https://example.org/ok'], text: 'Hello',
        sandbox: 'allow-same-origin allow-popups allow-popups-to-escape-sandbox' });
      assert.equal(server.count(), 0, 'no request reached the loopback server');
      await shot('explorer-hostile-light');
    });

    await t.test('the source view shows the stored bytes; an attachment saves its own bytes', async () => {
      const select = await root().findElement(By.id('folder-select'));
      await driver.executeScript("const s = arguments[0]; const o = [...s.options].find((x) => x.text.startsWith('box/sub')); s.value = o.value; s.dispatchEvent(new Event('change', {bubbles: true}));", select);
      await waitFor(driver, async () => JSON.stringify(await subjects()) === '["Re: Q3/Q4 plan?"]', 'the folder box/sub');
      await root().findElement(By.css('.msg-row[data-id]')).click();
      await shows('.att-save');
      await root().findElement(By.css('.att-save')).click();
      await waitFor(driver, async () => (await driver.executeScript('return window.__scripted.saved.length')) === 1, 'the attachment is saved');
      const saved = await driver.executeScript('return window.__scripted.saved[0]');
      assert.equal(saved.name, 'data.bin');
      assert.deepEqual(saved.bytes, attachmentBytes);
      await root().findElement(By.id('reader-source')).click();
      await waitFor(driver, async () => (await root().findElement(By.id('source-text')).getText()).includes('Subject: Re: Q3/Q4 plan?'), 'the source view');
      await root().findElement(By.id('source-save')).click();
      await waitFor(driver, async () => (await driver.executeScript('return window.__scripted.saved.length')) === 2, 'the source is saved');
      const source = await driver.executeScript('return window.__scripted.saved[1]');
      assert.equal(source.name, 'Re Q3 Q4 plan 2024-03-08.eml');
      assert.equal(Buffer.from(source.bytes).toString(), files['/m/box/sub/b.eml']);
    });

    await t.test('search, order, keyboard and printing marked messages', async () => {
     try {
      await driver.executeScript("window.__scripted.fire('drag-drop', {paths: ['/m/big']})");
      await waitFor(driver, async () => (await root().findElement(By.id('count-line')).getText()).includes('60'), 'step 1');
      const search = await root().findElement(By.id('search'));
      await search.sendKeys('inv 2024');
      await waitFor(driver, async () => (await root().findElement(By.id('count-line')).getText()) === '1 hits', 'step 2');
      await waitFor(driver, async () => JSON.stringify(await subjects()) === '["Invoice 2024 for March"]', 'the one hit');
      await search.sendKeys(...Array(8).fill(Key.BACK_SPACE));
      await waitFor(driver, async () => (await root().findElement(By.id('count-line')).getText()).includes('60'), 'step 5');
      await driver.executeScript("const s = document.getElementById('sort-select'); s.value = 'date-asc'; s.dispatchEvent(new Event('change', {bubbles: true}));");
      await waitFor(driver, async () => (await subjects())[0] === 'Weekly report 0', 'oldest first');
      const list = await root().findElement(By.id('message-list'));
      await list.click();
      await list.sendKeys(Key.HOME, Key.ARROW_DOWN, Key.ARROW_DOWN);
      await waitFor(driver, async () => (await paneSubject()) === 'Weekly report 2', 'step 7');
      await driver.executeScript("const s = document.getElementById('page-size'); s.value = 'all'; s.dispatchEvent(new Event('change', {bubbles: true}));");
      await root().findElement(By.id('mark-all')).click();
      await shows('#print-marked');
      assert.match(await root().findElement(By.id('marked-count')).getText(), /60/);
      await shot('explorer-list-light');
      await root().findElement(By.id('print-marked')).click();
      await waitFor(driver, async () => (await driver.executeScript('return window.__scripted.printed.length')) === 1, 'step 8');
      const printed = await driver.executeScript('return window.__scripted.printed[0]');
      assert.equal((printed.html.match(/<article class="qb-msg">/g) ?? []).length, 50);
      assert.match(printed.html, /^<!doctype html><html lang="en"><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy"/);
      assert.match(await root().findElement(By.id('viewer-cards')).getText(), /first 50/);
         } catch (error) {
        await shot('failure');
        throw error;
      }
    });

    await t.test('the ZIP is unpacked and the vault opens with its password, each into a new source', async () => {
      const openButton = async (name) => root().findElement(By.css(`#explorer-archives button[aria-label*="${name}"]`));
      await (await openButton('c.zip')).click();
      await shows('#explorer-zip-dialog');
      await root().findElement(By.id('zip-unpack')).click();
      await waitFor(driver, async () => (await root().findElements(By.css('[role="dialog"]'))).length === 0, 'the ZIP dialog closes');
      await waitFor(driver, async () => JSON.stringify(await subjects()) === '["From the ZIP"]', 'the unpacked folder is shown');
      await (await openButton('d.qbvault')).click();
      await shows('#explorer-vault-dialog');
      await shot('explorer-vault-light');
      const password = await root().findElement(By.id('vault-password'));
      await password.sendKeys('wrong', Key.ENTER);
      await waitFor(driver, async () => (await root().findElements(By.css('.dialog-error'))).length === 1, 'the wrong password is told');
      assert.equal(await root().findElement(By.css('.dialog-error')).getText(), 'The password is wrong or the archive is damaged.');
      await password.clear();
      await password.sendKeys('correct horse', Key.ENTER);
      await waitFor(driver, async () => (await root().findElements(By.css('[role="dialog"]'))).length === 0, 'the vault dialog closes');
      await waitFor(driver, async () => JSON.stringify(await subjects()) === '["From the vault"]', 'the decrypted folder is shown');
      assert.match(await root().findElement(By.id('explorer-notes')).getText(), /\/m\/d/);
      assert.equal((await root().findElements(By.css('#explorer-archives'))).length, 0, 'both archives left the list');
    });

    await driver.executeScript("document.documentElement.classList.add('dark')");
    await shot('explorer-list-dark');
    await driver.findElement(By.id('reader-source')).click().catch(() => {});
    await driver.executeScript("document.querySelector('#scripted-root #mode-extract').click()");
    await shot('explorer-extract-dark');
  } finally {
    await stop();
    await server.close();
  }
});
