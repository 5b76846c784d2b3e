// @ts-check
// Windows code pages as Outlook records them (PidTagInternetCodepage, RTF
// \ansicpg and \fcharset), mapped to the WHATWG encoding labels TextDecoder
// knows. Whatever cannot be decoded here falls back to Windows-1252, which
// maps every byte to some character, so a body is never lost to a code page.

/** Fixed code page → encoding label pairs. */
const FIXED_LABELS = new Map([
  [65001, 'utf-8'],
  [20127, 'utf-8'],
  [1200, 'utf-16le'],
  [1201, 'utf-16be'],
  [874, 'windows-874'],
  [28605, 'iso-8859-15'],
  [932, 'shift_jis'],
  [936, 'gbk'],
  [949, 'euc-kr'],
  [1361, 'euc-kr'],
  [51949, 'euc-kr'],
  [950, 'big5'],
  [20932, 'euc-jp'],
  [51932, 'euc-jp'],
  [50220, 'iso-2022-jp'],
  [50221, 'iso-2022-jp'],
  [50222, 'iso-2022-jp'],
  [54936, 'gb18030'],
  [20866, 'koi8-r'],
  [21866, 'koi8-u'],
  [10000, 'macintosh'],
  [866, 'ibm866'],
]);

/** @type {Map<string, TextDecoder | null>} */
const decoders = new Map();

/**
 * The encoding label for a code page, or null for 1252 and unknown pages.
 * @param {number} codePage
 * @returns {string | null}
 */
export function codePageLabel(codePage) {
  const fixed = FIXED_LABELS.get(codePage);
  if (fixed) return fixed;
  if (codePage >= 1250 && codePage <= 1258 && codePage !== 1252) return `windows-${codePage}`;
  if (codePage >= 28592 && codePage <= 28599) return `iso-8859-${codePage - 28590}`;
  return null;
}

/**
 * A decoder for an encoding label, or null when the platform lacks it.
 * @param {string} label
 */
function decoderFor(label) {
  if (!decoders.has(label)) {
    let decoder = null;
    try {
      decoder = new TextDecoder(label);
    } catch {
      decoder = null;
    }
    decoders.set(label, decoder);
  }
  return decoders.get(label) ?? null;
}

/** Characters of Windows-1252 bytes 0x80-0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to themselves. */
const WINDOWS_1252_HIGH =
  '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
  '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

/** The UTF-16 code unit of each Windows-1252 byte. */
const WINDOWS_1252_UNITS = Uint16Array.from({ length: 256 }, (_, b) =>
  b >= 0x80 && b <= 0x9f ? WINDOWS_1252_HIGH.charCodeAt(b - 0x80) : b,
);

/**
 * Windows-1252 written out here rather than taken from TextDecoder, because
 * some runtimes treat that label as plain Latin-1. Text without bytes
 * 0x80-0x9F reads the same either way, so the platform decodes it; other
 * text is written out as UTF-16LE for the platform's decoder.
 */
const WINDOWS_1252 = {
  latin1: new TextDecoder('windows-1252'),
  utf16: new TextDecoder('utf-16le'),
  /** @param {Uint8Array} bytes */
  decode(bytes) {
    let first = 0;
    while (first < bytes.length && (bytes[first] < 0x80 || bytes[first] > 0x9f)) first++;
    if (first === bytes.length) return this.latin1.decode(bytes);
    const utf16 = new Uint8Array(2 * bytes.length);
    for (let i = 0; i < bytes.length; i++) {
      const unit = WINDOWS_1252_UNITS[bytes[i]];
      utf16[2 * i] = unit & 0xff;
      utf16[2 * i + 1] = unit >> 8;
    }
    return this.utf16.decode(utf16);
  },
};

/**
 * Decodes bytes in a Windows code page; unknown pages and decoders the
 * platform lacks use Windows-1252.
 * @param {Uint8Array} bytes
 * @param {number} codePage
 */
export function decodeCodePage(bytes, codePage) {
  const label = codePageLabel(codePage);
  const decoder = label ? decoderFor(label) : null;
  return (decoder ?? WINDOWS_1252).decode(bytes);
}

/**
 * Decodes bytes by encoding label (a charset named in a document); Windows-1252
 * when the label is unknown.
 * @param {Uint8Array} bytes
 * @param {string} label
 */
export function decodeLabel(bytes, label) {
  const name = label.trim().toLowerCase();
  if (name === 'windows-1252' || name === 'cp1252' || name === 'iso-8859-1' || name === 'latin1' || name === 'us-ascii')
    return WINDOWS_1252.decode(bytes);
  return (decoderFor(name) ?? WINDOWS_1252).decode(bytes);
}

/**
 * The HTML body stored as bytes: in the code page Outlook recorded, else in
 * the charset a meta tag names near the top, else Windows-1252. A leading
 * byte-order mark is dropped.
 * @param {Uint8Array} bytes
 * @param {number | undefined} internetCodePage
 * @param {number | undefined} messageCodePage
 */
export function decodeHtmlBytes(bytes, internetCodePage, messageCodePage) {
  const codePage = internetCodePage || messageCodePage;
  let text;
  if (codePage) {
    text = decodeCodePage(bytes, codePage);
  } else {
    const head = WINDOWS_1252.decode(bytes.subarray(0, 2048));
    const match = /<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_:.-]+)/i.exec(head);
    const charset = match ? match[1].toLowerCase() : '';
    text = charset && charset !== 'windows-1252' ? decodeLabel(bytes, charset) : WINDOWS_1252.decode(bytes);
  }
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}
