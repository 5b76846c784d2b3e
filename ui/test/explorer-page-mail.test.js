// The reading pane's pure rules: remote content in CSS, link schemes,
// content ids, sizes, names of saved files, plain text as HTML, and the
// printed document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanCss } from '../src/explorer/page/mail-css.js';
import { contentIdKey, isAllowedLink, remoteUrl, srcsetToHttps } from '../src/explorer/page/mail-url.js';
import { attachmentFileName, binarySize, plainTextHtml, sourceFileName } from '../src/explorer/page/message-format.js';
import { buildPrintDocument, markedInOrder, PRINT_POLICY } from '../src/explorer/page/print-document.js';
import { cleanAttributes, referencedContentIds, inlineImages, mailPolicy } from '../src/explorer/page/mail-html.js';

test('remote url() values are blocked and counted; imports and font faces leave style sheets', () => {
  const sheet = `@import url(http://x.test/a.css); @font-face { font-family: F; src: url(https://x.test/f.woff) }
    body { background: url('//x.test/bg.png') } p { background-image: url("data:image/png;base64,AA") } q { background: url(cid:a@b) }`;
  const blocked = cleanCss(sheet, { allowRemote: false, sheet: true });
  assert.equal(blocked.blocked, 2);
  assert.doesNotMatch(blocked.css, /x\.test|@import|@font-face|cid:/);
  assert.match(blocked.css, /data:image\/png/);
  const allowed = cleanCss('a { background: url(//x.test/i.png) } b { background: url(http://x.test/j.png) }', {
    allowRemote: true,
    sheet: false,
  });
  assert.equal(allowed.blocked, 0);
  assert.match(allowed.css, /url\("https:\/\/x\.test\/i\.png"\)/);
  assert.match(allowed.css, /url\("https:\/\/x\.test\/j\.png"\)/);
});

test('remote URLs are recognised as the URL parser reads them and moved to HTTPS', () => {
  const cases = [
    ['http://h.test/a.png', 'https://h.test/a.png'],
    ['HTTPS://h.test/a', 'https://h.test/a'],
    ['//h.test/a', 'https://h.test/a'],
    ['  \u0001//h.test/a\u0000 ', 'https://h.test/a'],
    ['http:/h.test/a', 'https://h.test/a'],
    ['http:\\\\h.test\\a', 'https://h.test/a'],
    ['\\\\h.test/a', 'https://h.test/a'],
    ['/\\h.test/a', 'https://h.test/a'],
    ['ht\ttp://h.test/a', 'https://h.test/a'],
    ['ht\ntp://h.test/a', 'https://h.test/a'],
    ['h\rttp://h.test/a', 'https://h.test/a'],
    ['http:h.test/a', 'https://h.test/a'],
    ['http:///h.test/a', 'https://h.test/a'],
    ['data:image/png;base64,AA', null],
    ['cid:logo@x', null],
    ['images/a.png', null],
    ['/images/a.png', null],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
  ];
  for (const [value, expected] of cases) assert.equal(remoteUrl(value), expected, JSON.stringify(value));
  assert.equal(
    srcsetToHttps('http:h.test/a.png 1x,//h.test/b,c.png 2x, data:image/png,x,y 3x'),
    'https://h.test/a.png 1x,https://h.test/b,c.png 2x, data:image/png,x,y 3x',
  );
});

test('remote CSS references are found behind escapes, image sets and imports, and counted', () => {
  const red = ' a { color: red }';
  const cases = [
    // [CSS, in a style sheet, blocked count, CSS when blocked, CSS when allowed]
    ['b { background: url(http://x.test/a.png) }', true, 1, 'b { background: none }', 'b { background: url("https://x.test/a.png") }'],
    ['b { background: url( "//x.test/a.png" ) }', true, 1, 'b { background: none }', 'b { background: url( "https://x.test/a.png" ) }'],
    ["b { background: URL('http:x.test/a.png') }", false, 1, 'b { background: none }', 'b { background: URL("https://x.test/a.png") }'],
    ['b { background: url(http:/x.test/a.png) }', false, 1, 'b { background: none }', 'b { background: url("https://x.test/a.png") }'],
    [
      'b { background: url("http:\\\\x.test\\\\a.png") }',
      false,
      1,
      'b { background: none }',
      'b { background: url("https://x.test/a.png") }',
    ],
    ['b { background: url("ht\ttp://x.test/a.png") }', false, 1, 'b { background: none }', 'b { background: url("https://x.test/a.png") }'],
    [
      'b { background: url("ht\\9 tp://x.test/a.png") }',
      false,
      1,
      'b { background: none }',
      'b { background: url("https://x.test/a.png") }',
    ],
    ['b { background: \\75 rl(http://x.test/a.png) }', false, 1, 'b { background: none }', 'b { background: url("https://x.test/a.png") }'],
    [
      'b { background: u\\72 l("http://x.test/a.png") }',
      false,
      1,
      'b { background: none }',
      'b { background: u\\72 l("https://x.test/a.png") }',
    ],
    ['b { background: url(\\68ttp://x.test/a.png) }', false, 1, 'b { background: none }', 'b { background: url("https://x.test/a.png") }'],
    [
      'b { background: url(\\68 \\74 tp\\3a //x.test/a.png) }',
      false,
      1,
      'b { background: none }',
      'b { background: url("https://x.test/a.png") }',
    ],
    [
      'b { background: image-set("http://x.test/a.png" 1x, "b.png" 2x) }',
      false,
      1,
      'b { background: none }',
      'b { background: image-set("https://x.test/a.png" 1x, "b.png" 2x) }',
    ],
    [
      'b { background: -webkit-image-set(url(//x.test/a.png) 1x, url("http://x.test/b.png") 2x) }',
      false,
      2,
      'b { background: none }',
      'b { background: -webkit-image-set(url("https://x.test/a.png") 1x, url("https://x.test/b.png") 2x) }',
    ],
    [
      'b { background: \\69mage-set("//x.test/a.png" 1x) }',
      false,
      1,
      'b { background: none }',
      'b { background: \\69mage-set("https://x.test/a.png" 1x) }',
    ],
    [
      'b { --v: url(http://x.test/a.png) } c { background: var(--v) }',
      false,
      1,
      'b { --v: none } c { background: var(--v) }',
      'b { --v: url("https://x.test/a.png") } c { background: var(--v) }',
    ],
    [
      'b { cursor: url(http://x.test/c.cur), auto }',
      false,
      1,
      'b { cursor: none, auto }',
      'b { cursor: url("https://x.test/c.cur"), auto }',
    ],
    [`@import "http://x.test/a.css";${red}`, true, 1, red, `@import "http://x.test/a.css";${red}`],
    [`@IMPORT url(//x.test/a.css) screen;${red}`, true, 1, red, `@IMPORT url("https://x.test/a.css") screen;${red}`],
    [`@\\69mport "http://x.test/a.css";${red}`, true, 1, red, `@\\69mport "http://x.test/a.css";${red}`],
    [`@import/**/"local.css";${red}`, true, 1, red, `@import/**/"local.css";${red}`],
    [
      '@media print { @import url(http://x.test/a.css); b { color: red } }',
      true,
      1,
      '@media print {  b { color: red } }',
      '@media print { @import url("https://x.test/a.css"); b { color: red } }',
    ],
    [`@font-face { font-family: F; src: url(https://x.test/f.woff) }${red}`, true, 0, red, red],
    [`@font-\\66 ace { src: url(https://x.test/f.woff) }${red}`, true, 0, red, red],
    ['b { background: url(http://x.test/a b) }', false, 0, 'b { background: none }', 'b { background: none }'],
    [
      'b { background: ur/**/l(http://x.test/a.png) }',
      false,
      0,
      'b { background: ur/**/l(http://x.test/a.png) }',
      'b { background: ur/**/l(http://x.test/a.png) }',
    ],
    [
      'b { background: url(data:image/png;base64,AA) } /* url(http://x.test/c) */',
      false,
      0,
      'b { background: url(data:image/png;base64,AA) } /* url(http://x.test/c) */',
      'b { background: url(data:image/png;base64,AA) } /* url(http://x.test/c) */',
    ],
    ['b { background: url(cid:lost@x) }', false, 0, 'b { background: none }', 'b { background: none }'],
  ];
  for (const [css, sheet, count, whenBlocked, whenAllowed] of cases) {
    assert.deepEqual(cleanCss(css, { allowRemote: false, sheet }), { css: whenBlocked, blocked: count }, css);
    assert.deepEqual(cleanCss(css, { allowRemote: true, sheet }), { css: whenAllowed, blocked: 0 }, css);
  }
});

test('element attributes: remote resources blocked in every spelling, links limited', () => {
  const element = (attributes) => {
    const map = new Map(Object.entries(attributes));
    return {
      map,
      getAttribute: (name) => map.get(name) ?? null,
      setAttribute: (name, value) => map.set(name, String(value)),
      removeAttribute: (name) => map.delete(name),
      hasAttribute: (name) => map.has(name),
    };
  };
  const cases = [
    // [attributes, blocked, attributes after blocking, attributes after allowing]
    [{ src: 'http://x.test/p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [{ src: 'http:/x.test/p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [{ src: 'http:\\\\x.test\\p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [{ src: 'ht\ttp://x.test/p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [{ src: 'ht\ntp://x.test/p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [{ src: 'http:x.test/p.png' }, 1, { 'data-blocked': '1' }, { src: 'https://x.test/p.png' }],
    [
      { background: '//x.test/bg.png', poster: ' https://x.test/v.png' },
      2,
      { 'data-blocked': '1' },
      { background: 'https://x.test/bg.png', poster: 'https://x.test/v.png' },
    ],
    [
      { src: 'data:image/png;base64,AA', srcset: 'http://x.test/a.png 2x' },
      1,
      { src: 'data:image/png;base64,AA' },
      { src: 'data:image/png;base64,AA', srcset: 'https://x.test/a.png 2x' },
    ],
    [{ src: ' cid:lost@x' }, 0, {}, {}],
    [
      { style: 'background:\\75 rl(http:x.test/s.png)' },
      1,
      { style: 'background:none' },
      { style: 'background:url("https://x.test/s.png")' },
    ],
    [{ href: 'javascript:alert(1)' }, 0, {}, {}],
    [{ href: 'java\tscript:alert(1)' }, 0, {}, {}],
    [{ href: 'data:text/html,<script>x</script>' }, 0, {}, {}],
    [
      { href: 'mailto:a@b.test' },
      0,
      { href: 'mailto:a@b.test', target: '_blank', rel: 'noopener noreferrer nofollow' },
      { href: 'mailto:a@b.test', target: '_blank', rel: 'noopener noreferrer nofollow' },
    ],
    [{ href: '#top' }, 0, { href: '#top' }, { href: '#top' }],
  ];
  for (const [attributes, count, afterBlocking, afterAllowing] of cases) {
    const blockedNode = element(attributes);
    assert.equal(cleanAttributes(blockedNode, false), count, JSON.stringify(attributes));
    assert.deepEqual(Object.fromEntries(blockedNode.map), afterBlocking, JSON.stringify(attributes));
    const allowedNode = element(attributes);
    assert.equal(cleanAttributes(allowedNode, true), 0, JSON.stringify(attributes));
    assert.deepEqual(Object.fromEntries(allowedNode.map), afterAllowing, JSON.stringify(attributes));
  }
});

test('links keep only web, mail, phone and in-page targets', () => {
  for (const [href, allowed] of [
    ['https://a.test', true],
    ['HTTP://a.test', true],
    ['mailto:a@b.test', true],
    ['tel:+4930', true],
    ['#top', true],
    ['javascript:alert(1)', false],
    [' java\tscript:alert(1)', false],
    ['data:text/html,x', false],
    ['file:///etc/passwd', false],
    ['vbscript:x', false],
    ['//a.test', false],
  ]) {
    assert.equal(isAllowedLink(href), allowed, href);
  }
});

test('content ids match URL-decoded and without regard to case', () => {
  assert.equal(contentIdKey('<Image001.PNG@01D9>'), 'image001.png@01d9');
  assert.equal(contentIdKey('image%20one@x'), 'image one@x');
  const images = inlineImages([
    { name: 'a.png', mimeType: 'image/png', size: 3, contentId: '<Logo@X>', inline: true, data: new Uint8Array([1, 2, 3]) },
  ]);
  assert.equal(images.get('logo@x'), 'data:image/png;base64,AQID');
  assert.deepEqual([...referencedContentIds('<img src="cid:LOGO%40x">')], ['logo@x']);
  assert.equal(mailPolicy(false), "default-src 'none'; img-src data:; style-src 'unsafe-inline'");
  assert.equal(mailPolicy(true), "default-src 'none'; img-src data: https:; style-src 'unsafe-inline'");
});

test('sizes go in steps of 1,024', () => {
  for (const [bytes, expected] of [
    [0, '0 B'],
    [1023, '1,023 B'],
    [1024, '1 KB'],
    [1_048_575, '1,024 KB'],
    [1_048_576, '1.0 MB'],
    [1_610_612_736, '1.50 GB'],
  ]) {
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
    title: '<script>x</script>',
    lang: 'en',
    shadow: true,
    messages: [
      {
        subject: '<img src=x onerror=1>',
        headerLines: [['From', 'A <a@b.test>']],
        attachments: [['<b>.pdf', '1 KB']],
        attachmentsLabel: 'Attachments',
        bodyStyles: '',
        bodyHtml: '<p>ok</p>',
      },
    ],
  });
  const head = html.slice(0, html.indexOf('<title>'));
  assert.ok(head.includes(`content="${PRINT_POLICY}"`));
  assert.doesNotMatch(html, /<script>|<img src=x|<b>\.pdf|<a@b/);
  assert.match(html, /<template shadowrootmode="open">.*<p>ok<\/p><\/template>/);
});
