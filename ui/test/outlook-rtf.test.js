import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { compressedRtfToString, decompressRtf } from '../src/explorer/outlook/compressed-rtf.js';
import { rtfToText } from '../src/explorer/outlook/rtf-text.js';
import { decodeCodePage, decodeHtmlBytes } from '../src/explorer/outlook/code-pages.js';

const hex = (text) =>
  Uint8Array.from(
    text
      .trim()
      .split(/\s+/)
      .map((b) => parseInt(b, 16)),
  );

test('compressed RTF unpacks the published LZFu and MELA examples and refuses the rest', () => {
  const cases = [
    [
      '2d 00 00 00 2b 00 00 00 4c 5a 46 75 f1 c5 c7 a7 03 00 0a 00 72 63 70 67 31 32 35 42 32 0a f3 20 68 65 6c 09 00 20 62 77 05 b0 6c 64 7d 0a 80 0f a0',
      '{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n',
    ],
    ['1a 00 00 00 1c 00 00 00 4c 5a 46 75 e2 d4 4b 51 41 00 04 20 57 58 59 5a 0d 6e 7d 01 0e b0', '{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}'],
    // Uncompressed (MELA): the bytes after the header, as many as declared.
    ['13 00 00 00 03 00 00 00 4d 45 4c 41 00 00 00 00 61 62 63 64', 'abc'],
    // Unknown type, and input shorter than a header.
    ['13 00 00 00 03 00 00 00 58 58 58 58 00 00 00 00 61 62 63', ''],
    ['2d 00 00 00 2b 00', ''],
  ];
  for (const [input, expected] of cases) assert.equal(compressedRtfToString(hex(input)), expected, input);
});

test('a forged raw size cannot make the output larger than nine times the input', () => {
  const input = hex('ff ff 00 00 ff ff ff 7f 4c 5a 46 75 00 00 00 00 ff 00 00 00 00 00 00 00 00 00 00');
  const out = decompressRtf(input);
  assert.ok(out && out.length <= input.length * 9);
  // A truncated stream ends where the input ends.
  const cut = compressedRtfToString(hex('2d 00 00 00 2b 00 00 00 4c 5a 46 75 f1 c5 c7 a7 03 00 0a 00 72 63'));
  assert.ok(cut.startsWith('{\\rtf1\\ansi') && cut.length < 43, cut);
});

test('RTF becomes plain text', () => {
  const cases = [
    ['{\\rtf1\\ansi Hello\\par World}', 'Hello\nWorld'],
    ['not rtf at all', ''],
    ['  {\\rtf1 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator Riched;}{\\info{\\title T}}Body}', 'Body'],
    // \u with its fallback characters skipped, per the last \uc.
    ['{\\rtf1 a\\u8364?b\\uc2\\u8364??c\\uc0\\u8364 d}', 'a€b€c€d'],
    // Hex runs decoded in the font's code page, multi-byte pages included.
    ["{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\fcharset128 B;}}\\f0 \\'cf\\'f0\\f1 \\'82\\'a0}", 'Пр' + 'あ'],
    ["{\\rtf1\\ansicpg1251 \\'cf}", 'П'],
    ['{\\rtf1 x\\bin4 \\par y}', 'x y'],
    ['{\\rtf1 a\\tab b\\cell c\\emdash d\\~e\\_f\\\\\\{\\}}', 'a\tb\tc—d\u00a0e\u2011f\\{}'],
    ['{\\rtf1 \\lquote q\\rquote  \\ldblquote w\\rdblquote \\bullet}', '‘q’ “w”•'],
    ['{\\rtf1 one  \\par\\par\\par\\par two \\line\r\nthree}', 'one\n\ntwo\nthree'],
    ['{\\rtf1 {\\*\\htmltag <b>}kept{\\pict 0102}{\\fldinst HYPERLINK x}}', 'kept'],
  ];
  for (const [input, expected] of cases) assert.equal(rtfToText(input), expected, input);
});

test('code pages decode HTML bodies stored as bytes', () => {
  const cp1251 = Uint8Array.from([0xcf, 0xf0, 0xe8]);
  assert.equal(decodeHtmlBytes(cp1251, 1251, undefined), 'При');
  assert.equal(decodeHtmlBytes(cp1251, undefined, 1251), 'При');
  const utf8 = new TextEncoder().encode('<meta charset="utf-8"><p>Grüße</p>');
  assert.equal(decodeHtmlBytes(utf8, undefined, undefined), '<meta charset="utf-8"><p>Grüße</p>');
  const latin = Uint8Array.from([0x3c, 0x70, 0x3e, 0x80, 0x81]);
  assert.equal(decodeHtmlBytes(latin, undefined, undefined), '<p>€\u0081');
  assert.equal(decodeHtmlBytes(Uint8Array.from([0xef, 0xbb, 0xbf, 0x41]), 65001, undefined), 'A');
  assert.equal(decodeCodePage(Uint8Array.from([0x82, 0xa0]), 932), 'あ');
  assert.equal(decodeCodePage(Uint8Array.from([0x80]), 4242), '€');
  assert.equal(decodeCodePage(Uint8Array.from([0xa4]), 28605), '€');
});

test('Windows-1252 decodes every byte as Python does, the five bytes it leaves undefined as themselves', () => {
  const python =
    "import sys\nfor b in range(256):\n  try: c = bytes([b]).decode('cp1252')\n  except UnicodeDecodeError: c = chr(b)\n  sys.stdout.write('%04x' % ord(c))";
  const units = execFileSync('python3', ['-c', python]).toString();
  const expected = String.fromCharCode(...units.match(/.{4}/g).map((u) => parseInt(u, 16)));
  const every = Uint8Array.from({ length: 256 }, (_, b) => b);
  // Whole, and in pieces with and without the bytes 0x80-0x9F that Latin-1 reads otherwise.
  assert.equal(decodeCodePage(every, 1252), expected);
  for (const [from, to] of [
    [0, 0x80],
    [0x80, 0xa0],
    [0xa0, 0x100],
    [0x7f, 0x81],
  ]) {
    assert.equal(decodeCodePage(every.subarray(from, to), 1252), expected.slice(from, to), `bytes ${from}-${to}`);
  }
  assert.equal(decodeCodePage(new Uint8Array(0), 1252), '');
});
