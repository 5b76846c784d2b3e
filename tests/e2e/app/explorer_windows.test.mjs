// The explorer and print windows of the real application: the main window
// opens the explorer with a request, the explorer page lists and reads real
// files through the native commands, prints a marked message, and the print
// window writes it as a PDF (a test build prints to a file instead of showing
// the print dialog) in which pdftotext finds the message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, inPage, invokeIn, scriptedDialogs, switchToWindow, waitFor } from '../harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', '..', '..', 'ui', 'package.json'));
const { By } = require('selenium-webdriver');

const call = invokeIn;

const windowCount = async (driver) => (await driver.getAllWindowHandles()).length;

function eml(subject, date, body) {
  return `From: Alice Example <alice@example.com>\r\nTo: Reader <reader@example.org>\r\nSubject: ${subject}\r\n` +
    `Date: ${date}\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n${body}\r\n`;
}

/** The text pdftotext finds in `pdf`, once the file is complete; null until then. */
function pdfText(pdf) {
  if (!existsSync(pdf) || statSync(pdf).size === 0) return null;
  try {
    return execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null; // still being written
  }
}

test('the main window opens the explorer, which prints a marked message to PDF', async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'qb-e2e-windows-'));
  const mail = join(work, 'mail');
  const other = join(work, 'other');
  mkdirSync(mail);
  mkdirSync(other);
  writeFileSync(join(mail, 'a.eml'), eml('Quarterly totals 4711', 'Thu, 07 Mar 2024 10:00:00 +0000', 'The marked body says zebra-cobalt.'));
  writeFileSync(join(mail, 'b.eml'), eml('Lunch on Friday', 'Fri, 08 Mar 2024 10:00:00 +0000', 'Not printed.'));
  writeFileSync(join(other, 'c.eml'), eml('Elsewhere', 'Sat, 09 Mar 2024 10:00:00 +0000', 'x'));
  const pdf = join(work, 'printed.pdf');
  // The mail folder is dropped on the main window, the other on the print
  // window (whose drops grant nothing).
  const { driver, stop } = await launch({ args: [`--drop=main:${mail}`, `--drop=print:${other}`, `--print-to-pdf=${pdf}`] });
  try {
    await t.test('drops grant folders by the window they land on', async () => {
      const listed = await call(driver, 'explorer_list', { path: mail });
      assert.equal(listed.err, undefined, listed.err);
      assert.deepEqual(listed.ok.map((entry) => entry.name), ['a.eml', 'b.eml']);
      assert.deepEqual(await call(driver, 'explorer_list', { path: other }), { err: 'NOT_ALLOWED' });
    });

    await t.test('the explorer opens with the request and lists the real files', async () => {
      const opened = await call(driver, 'open_explorer_window', { title: 'Mail archive', request: { kind: 'folder', path: mail } });
      assert.deepEqual(opened, { ok: null });
      await waitFor(driver, async () => (await windowCount(driver)) === 2, 'the explorer window');
      await switchToWindow(driver, 'explorer');
      // Read through explorer_read by the page's worker: both messages listed.
      await waitFor(
        driver,
        async () => {
          const subjects = await driver.executeScript("return [...document.querySelectorAll('.msg-row .msg-subject')].map((e) => e.textContent)");
          return subjects.length === 2;
        },
        'the two messages',
      );
      // The page took the request; it is gone.
      assert.deepEqual(await call(driver, 'explorer_take_request'), { ok: null });
      // Reading straight through the command: the bytes of the file.
      const head = await inPage(driver, async (path) => {
        const bytes = await window.__QUILLBOX__.invoke('explorer_read', { path, offset: 0, len: 5 });
        return new TextDecoder().decode(bytes);
      }, join(mail, 'a.eml'));
      assert.deepEqual(head, { ok: 'From:' });
      // Asked again from main while open: no second window. A window is made
      // on the main thread before the call answers, and listed from then on.
      await switchToWindow(driver, 'main');
      assert.deepEqual(await call(driver, 'open_explorer_window', {}), { ok: null });
      assert.equal(await windowCount(driver), 2);
    });

    await t.test('a marked message is printed to PDF through the print window', async () => {
      await switchToWindow(driver, 'explorer');
      const mark = await waitFor(
        driver,
        () => driver.executeScript(`return [...document.querySelectorAll('.msg-row')]
        .find((row) => row.textContent.includes('Quarterly totals 4711'))?.querySelector('.msg-mark') ?? null`),
        'the row to mark',
      );
      await mark.click();
      await waitFor(driver, async () => (await driver.findElements(By.id('print-marked'))).length === 1, 'the print button');
      await driver.findElement(By.id('print-marked')).click();
      await waitFor(driver, async () => (await windowCount(driver)) === 3, 'the print window');
      await switchToWindow(driver, 'print');
      await waitFor(driver, async () => (await driver.findElements(By.css('.qb-print-bar .qb-print-primary'))).length === 1, 'the toolbar');
      // Message bodies may sit in shadow trees of their own.
      const shown = await driver.executeScript(`return {bar: document.body.firstElementChild.className,
        text: [document.body.innerText, ...[...document.querySelectorAll('*')].map((e) => e.shadowRoot?.textContent ?? '')].join(' ')}`);
      assert.match(shown.text, /Quarterly totals 4711/);
      assert.match(shown.text, /zebra-cobalt/);
      assert.doesNotMatch(shown.text, /Lunch on Friday/);
      assert.equal(shown.bar, 'qb-print-bar');
      await driver.findElement(By.css('.qb-print-primary')).click();
      let text = null;
      await waitFor(driver, async () => (text = pdfText(pdf)) !== null && /zebra-cobalt/.test(text), 'the PDF');
      assert.match(text, /Quarterly totals 4711/);
      assert.match(text, /zebra-cobalt/);
      assert.doesNotMatch(text, /Print \/ Save as PDF/, 'the toolbar is not printed');
    });

    await t.test('a second document replaces the shown one; close closes the window', async () => {
      await switchToWindow(driver, 'main');
      const html = '<!doctype html><html><head><title>Second</title></head><body><p id="second">Second document</p></body></html>';
      assert.deepEqual(await call(driver, 'print_document', { html, title: '  ' }), { ok: null });
      await switchToWindow(driver, 'print');
      await waitFor(driver, async () => (await driver.findElements(By.id('second'))).length === 1, 'the second document');
      assert.equal(await driver.getTitle(), 'Quillbox');
      await waitFor(driver, async () => (await driver.findElements(By.css('.qb-print-bar button'))).length === 2, 'both print buttons');
      const close = (await driver.findElements(By.css('.qb-print-bar button')))[1];
      assert.equal(await close.getText(), 'Close');
      await close.click();
      await waitFor(driver, async () => (await windowCount(driver)) === 2, 'the print window closes');
    });
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
});

/** Saves `text` through explorer_save_file from the current window, proposing `name`. */
function saveFromPage(driver, text, name) {
  return inPage(driver, async (content, proposed) => {
    const bytes = new TextEncoder().encode(content);
    return window.__QUILLBOX__.invoke('explorer_save_file', bytes, { headers: { name: encodeURIComponent(proposed) } });
  }, text, name);
}

test('saving, unpacking and picking go through the native dialogs', async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'qb-e2e-dialogs-'));
  const mail = join(work, 'mail');
  const out = join(work, 'out');
  const picked = join(work, 'picked');
  for (const dir of [join(mail, 'src', 'a'), out, picked]) mkdirSync(dir, { recursive: true });
  writeFileSync(join(mail, 'src', 'a', '1.eml'), eml('Packed', 'Thu, 07 Mar 2024 10:00:00 +0000', 'inside the zip'));
  writeFileSync(join(mail, 'src', 'notes.pdf'), '%PDF');
  execFileSync('zip', ['-q', '-r', join(mail, 'Mail.zip'), 'a', 'notes.pdf'], { cwd: join(mail, 'src') });
  writeFileSync(join(mail, 'text.zip'), 'not an archive');
  writeFileSync(join(picked, 'p.mbox'), 'From a@b Thu Mar  7 10:00:00 2024\nSubject: p\n\nx\n');
  const dialogs = scriptedDialogs();
  const { driver, stop } = await launch({ args: [`--drop=main:${mail}`], env: dialogs.env });
  try {
    await t.test('a save asks for a place in Downloads and writes the bytes there', async () => {
      const target = join(out, 'chosen.eml');
      dialogs.answer(target);
      assert.deepEqual(await saveFromPage(driver, 'saved from the page', 'Re: Hi/there.eml'), { ok: target });
      assert.equal(readFileSync(target, 'utf8'), 'saved from the page');
      dialogs.answer(null);
      assert.deepEqual(await saveFromPage(driver, 'not saved', 'x.eml'), { ok: null });
      const [save, cancelled] = dialogs.shown();
      assert.equal(save.label, 'main');
      assert.equal(save.kind, 'save');
      assert.equal(save.proposedName, 'Re Hi there.eml');
      assert.equal(save.inDownloads, true);
      assert.equal(cancelled.proposedName, 'x.eml');
    });

    await t.test('a ZIP unpacks beside itself into a folder the explorer may list', async () => {
      assert.deepEqual(await call(driver, 'explorer_unpack_zip', { path: join(mail, 'Mail.zip') }), { ok: join(mail, 'Mail') });
      const listed = await call(driver, 'explorer_list', { path: join(mail, 'Mail') });
      assert.equal(listed.err, undefined, listed.err);
      assert.deepEqual(listed.ok.map((entry) => [entry.folder, entry.name]), [['a', '1.eml']]);
      assert.deepEqual(await call(driver, 'explorer_unpack_zip', { path: join(mail, 'text.zip') }), { err: 'READ_FAILED' });
      assert.equal(existsSync(join(mail, 'text')), false);
    });

    await t.test('picked folders and files become readable', async () => {
      assert.deepEqual(await call(driver, 'explorer_list', { path: picked }), { err: 'NOT_ALLOWED' });
      dialogs.answer(picked);
      assert.deepEqual(await call(driver, 'explorer_pick_folder'), { ok: picked });
      assert.equal((await call(driver, 'explorer_list', { path: picked })).ok.length, 1);
      dialogs.answer([join(out, 'chosen.eml')]);
      assert.deepEqual(await call(driver, 'explorer_pick_files', { label: '  ' }), { ok: [join(out, 'chosen.eml')] });
      const shown = dialogs.shown();
      const files = shown[shown.length - 1];
      assert.equal(files.kind, 'open');
      assert.deepEqual(files.filters, [{ name: 'E-Mail', extensions: ['eml', 'mbox', 'msg', 'pst', 'ost', 'olm', 'zip', 'qbvault'] }]);
    });

    await t.test('the explorer window saves and unpacks for itself', async () => {
      assert.deepEqual(await call(driver, 'open_explorer_window', { title: 'Mail archive', request: { kind: 'folder', path: mail } }), { ok: null });
      await waitFor(driver, async () => (await windowCount(driver)) === 2, 'the explorer window');
      await switchToWindow(driver, 'explorer');
      assert.deepEqual(await call(driver, 'explorer_unpack_zip', { path: join(mail, 'Mail.zip') }), { ok: join(mail, 'Mail (2)') });
      const target = join(out, 'from-explorer.eml');
      dialogs.answer(target);
      assert.deepEqual(await saveFromPage(driver, 'explorer bytes', 'From explorer.eml'), { ok: target });
      assert.equal(readFileSync(target, 'utf8'), 'explorer bytes');
      const shown = dialogs.shown();
      assert.equal(shown[shown.length - 1].label, 'explorer');
      assert.equal(shown[shown.length - 1].proposedName, 'From explorer.eml');
    });
  } finally {
    await stop();
    dialogs.remove();
    rmSync(work, { recursive: true, force: true });
  }
});
