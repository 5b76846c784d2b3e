// The reading pane's pure rules: remote content in CSS, link schemes,
// content ids, sizes, names of saved files, plain text as HTML, and the
// printed document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanCss, contentIdKey, isAllowedLink } from '../src/explorer/page/mail-css.js';
import { attachmentFileName, binarySize, plainTextHtml, sourceFileName } from '../src/explorer/page/message-format.js';
import { buildPrintDocument, markedInOrder, PRINT_POLICY } from '../src/explorer/page/print-document.js';
import { referencedContentIds, inlineImages, mailPolicy } from '../src/explorer/page/mail-html.js';

test('remote url() values are blocked and counted; imports and font faces leave style sheets', () => {
  const sheet = `@import url(http://x.test/a.css); @font-face { font-family: F; src: url(https://x.test/f.woff) }
    body { background: url('//x.test/bg.png') } p { background-image: url("data:image/png;base64,AA") } q { background: url(cid:a@b) }`;
  const blocked = cleanCss(sheet, { allowRemote: false, sheet: true });
  assert.equal(blocked.blocked, 2);
  assert.doesNotMatch(blocked.css, /x\.test|@import|@font-face|cid:/);
  assert.match(blocked.css, /data:image\/png/);
  const allowed = cleanCss('a { background: url(//x.test/i.png) } b { background: url(http://x.test/j.png) }', { allowRemote: true, sheet: false });
  assert.equal(allowed.blocked, 0);
  assert.match(allowed.css, /url\("https:\/\/x\.test\/i\.png"\)/);
  assert.match(allowed.css, /url\("https:\/\/x\.test\/j\.png"\)/);
});

test('links keep only web, mail, phone and in-page targets', () => {
  for (const [href, allowed] of [['https://a.test', true], ['HTTP://a.test', true], ['mailto:a@b.test', true], ['tel:+4930', true], ['#top', true],
    ['javascript:alert(1)', false], [' java\tscript:alert(1)', false], ['data:text/html,x', false], ['file:///etc/passwd', false], ['vbscript:x', false], ['//a.test', false]]) {
    assert.equal(isAllowedLink(href), allowed, href);
  }
});

test('content ids match URL-decoded and without regard to case', () => {
  assert.equal(contentIdKey('<Image001.PNG@01D9>'), 'image001.png@01d9');
  assert.equal(contentIdKey('image%20one@x'), 'image one@x');
  const images = inlineImages([{ name: 'a.png', mimeType: 'image/png', size: 3, contentId: '<Logo@X>', inline: true, data: new Uint8Array([1, 2, 3]) }]);
  assert.equal(images.get('logo@x'), 'data:image/png;base64,AQID');
  assert.deepEqual([...referencedContentIds('<img src="cid:LOGO%40x">')], ['logo@x']);
  assert.equal(mailPolicy(false), "default-src 'none'; img-src data:; style-src 'unsafe-inline'");
  assert.equal(mailPolicy(true), "default-src 'none'; img-src data: https:; style-src 'unsafe-inline'");
});

test('sizes go in steps of 1,024', () => {
  for (const [bytes, expected] of [[0, '0 B'], [1023, '1,023 B'], [1024, '1 KB'], [1_048_575, '1,024 KB'], [1_048_576, '1.0 MB'], [1_610_612_736, '1.50 GB']]) {
    assert.equal(binarySize(bytes, 'en'), expected, String(bytes));
  }
  assert.equal(binarySize(1_572_864, 'de'), '1,5 MB');
});

test('saved names: a source from subject and local date, an attachment cleaned and cut', () => {
  assert.equal(sourceFileName('Re: Q3/Q4 plan?', new Date(2024, 2, 7, 23, 30).getTime(), 'email'), 'Re Q3 Q4 plan 2024-03-07.eml');
  assert.equal(sourceFileName('', new Date(2024, 2, 7).getTime(), 'email'), 'email 2024-03-07.eml');
  assert.equal(sourceFileName('  ...  ', 0, 'email'), 'email.eml');
  assert.equal(sourceFileName('x'.repeat(200), 0, 'email'), `${'x'.repeat(120)}.eml`);
  assert.equal(attachmentFileName('a/b\\c:d*e?f"g<h>i|j\u0001.pdf'), 'a_b_c_d_e_f_g_h_i_j_.pdf');
  assert.equal(attachmentFileName(''), 'attachment');
  assert.equal([...attachmentFileName('é'.repeat(300))].length, 150);
});

test('plain text becomes escaped HTML whose URLs are links without trailing punctuation', () => {
  assert.equal(
    plainTextHtml('See <b>https://a.test/x?y=1&z=2.</b> and (http://b.test).'),
    'See &#60;b&#62;<a href="https://a.test/x?y=1&#38;z=2" target="_blank" rel="noopener noreferrer nofollow">https://a.test/x?y=1&#38;z=2</a>.&#60;/b&#62; and (<a href="http://b.test" target="_blank" rel="noopener noreferrer nofollow">http://b.test</a>).',
  );
  assert.equal(plainTextHtml('javascript:alert(1)'), 'javascript:alert(1)');
});

test('marked messages print in list order, at most 50, and say when there were more', () => {
  const marked = new Set(Array.from({ length: 60 }, (_, i) => i + 1));
  const folders = [Array.from({ length: 30 }, (_, i) => 30 - i), Array.from({ length: 40 }, (_, i) => 31 + i)];
  const { ids, more } = markedInOrder(folders, marked);
  assert.equal(ids.length, 50);
  assert.equal(ids[0], 30);
  assert.equal(ids[30], 31);
  assert.equal(more, true);
  assert.deepEqual(markedInOrder([[3, 2, 1]], new Set([1, 3])), { ids: [3, 1], more: false });
});

test('the printed document puts its policy first and escapes all mail text', () => {
  const html = buildPrintDocument({
    title: '<script>x</script>', lang: 'en', shadow: true,
    messages: [{ subject: '<img src=x onerror=1>', headerLines: [['From', 'A <a@b.test>']], attachments: [['<b>.pdf', '1 KB']], attachmentsLabel: 'Attachments',
      bodyStyles: '', bodyHtml: '<p>ok</p>' }],
  });
  const head = html.slice(0, html.indexOf('<title>'));
  assert.ok(head.includes(`content="${PRINT_POLICY}"`));
  assert.doesNotMatch(html, /<script>|<img src=x|<b>\.pdf|<a@b/);
  assert.match(html, /<template shadowrootmode="open">.*<p>ok<\/p><\/template>/);
});
