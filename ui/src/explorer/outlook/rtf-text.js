// @ts-check
// Plain text out of an RTF document (RTF 1.9.1): enough to show and index a
// body that Outlook kept only as RTF. Destinations that hold no body text are
// skipped, \u and hex escapes are decoded in the code page of the current
// font, and paragraph marks become line ends.
import { decodeCodePage } from './code-pages.js';

/** Destinations whose content is not body text. */
const SKIPPED_DESTINATIONS = new Set([
  'fonttbl',
  'colortbl',
  'stylesheet',
  'info',
  'pict',
  'object',
  'objdata',
  'header',
  'headerl',
  'headerr',
  'headerf',
  'footer',
  'footerl',
  'footerr',
  'footerf',
  'footnote',
  'themedata',
  'colorschememapping',
  'datastore',
  'latentstyles',
  'listtable',
  'listoverridetable',
  'rsidtbl',
  'generator',
  'xmlnstbl',
  'mmath',
  'fldinst',
  'bkmkstart',
  'bkmkend',
  'pgdsctbl',
  'private',
  'template',
  'revtbl',
  'fchars',
  'lchars',
  'defchp',
  'defpap',
  'upr',
]);

/** \fcharset values → code pages. */
const CHARSET_CODE_PAGES = new Map([
  [0, 1252],
  [2, 42],
  [77, 10000],
  [128, 932],
  [129, 949],
  [130, 1361],
  [134, 936],
  [136, 950],
  [161, 1253],
  [162, 1254],
  [163, 1258],
  [177, 1255],
  [178, 1256],
  [186, 1257],
  [204, 1251],
  [222, 874],
  [238, 1250],
]);

/** Control words that stand for a character. */
const CHARACTER_WORDS = new Map([
  ['par', '\n'],
  ['line', '\n'],
  ['sect', '\n'],
  ['page', '\n'],
  ['row', '\n'],
  ['tab', '\t'],
  ['cell', '\t'],
  ['emdash', '\u2014'],
  ['endash', '\u2013'],
  ['bullet', '\u2022'],
  ['lquote', '\u2018'],
  ['rquote', '\u2019'],
  ['ldblquote', '\u201c'],
  ['rdblquote', '\u201d'],
  ['emspace', '\u2003'],
  ['enspace', '\u2002'],
  ['qmspace', '\u2005'],
  ['zwj', '\u200d'],
  ['zwnj', '\u200c'],
]);

/**
 * @typedef {{skip: boolean, uc: number, codePage: number, fontTable: boolean}} GroupState
 */

/**
 * Converts RTF to plain text; '' when the input is not RTF.
 * @param {string} rtf the document, one character per byte (Latin-1)
 */
export function rtfToText(rtf) {
  if (!/^\s*\{\\rtf/.test(rtf)) return '';
  let documentCodePage = 1252;
  /** @type {Map<number, number>} */
  const fontCodePages = new Map();
  let definingFont = -1;
  /** @type {GroupState} */
  let state = { skip: false, uc: 1, codePage: 1252, fontTable: false };
  /** @type {GroupState[]} */
  const stack = [];
  let out = '';
  /** @type {number[]} */
  let pending = [];
  let fallbackToSkip = 0;
  let groupStart = false;

  const flush = () => {
    if (pending.length === 0) return;
    out += decodeCodePage(Uint8Array.from(pending), state.codePage);
    pending = [];
  };
  /** @param {string} text */
  const emit = (text) => {
    flush();
    out += text;
  };
  /** Consumes one fallback character after \u; true when this one is dropped. */
  const dropFallback = () => {
    if (fallbackToSkip > 0) {
      fallbackToSkip--;
      return true;
    }
    return false;
  };

  let i = rtf.indexOf('{');
  const n = rtf.length;
  while (i < n) {
    const ch = rtf[i];
    if (ch === '{') {
      flush();
      stack.push(state);
      state = { ...state };
      fallbackToSkip = 0;
      groupStart = true;
      i++;
      continue;
    }
    if (ch === '}') {
      flush();
      state = stack.pop() ?? state;
      fallbackToSkip = 0;
      groupStart = false;
      i++;
      if (stack.length === 0) break;
      continue;
    }
    if (ch === '\r' || ch === '\n') {
      i++;
      continue;
    }
    if (ch !== '\\') {
      groupStart = false;
      if (!state.skip && !dropFallback()) pending.push(ch.charCodeAt(0) & 0xff);
      i++;
      continue;
    }
    // A control symbol or control word.
    const next = rtf[i + 1] ?? '';
    if (next === "'") {
      groupStart = false;
      const hex = rtf.slice(i + 2, i + 4);
      i += 4;
      if (/^[0-9a-fA-F]{2}$/.test(hex) && !state.skip && !dropFallback()) pending.push(parseInt(hex, 16));
      continue;
    }
    if (!/[a-zA-Z]/.test(next)) {
      i += 2;
      const wasGroupStart = groupStart;
      groupStart = false;
      if (next === '*') {
        if (wasGroupStart) state.skip = true;
        continue;
      }
      if (state.skip || dropFallback()) continue;
      if (next === '\\' || next === '{' || next === '}') pending.push(next.charCodeAt(0));
      else if (next === '~') emit('\u00a0');
      else if (next === '_') emit('\u2011');
      else if (next === '\r' || next === '\n') emit('\n');
      continue;
    }
    const match = /^([a-zA-Z]{1,32})(-?\d{1,10})? ?/.exec(rtf.slice(i + 1, i + 48));
    if (!match) {
      i++;
      continue;
    }
    i += 1 + match[0].length;
    const word = match[1];
    const param = match[2] === undefined ? null : Number(match[2]);
    const wasGroupStart = groupStart;
    groupStart = false;

    if (word === 'bin') {
      flush();
      i += Math.max(0, param ?? 0);
      continue;
    }
    if (wasGroupStart && SKIPPED_DESTINATIONS.has(word)) {
      state.skip = true;
      if (word === 'fonttbl') state.fontTable = true;
    }
    if (state.fontTable) {
      if (word === 'f' && param !== null) definingFont = param;
      else if (word === 'fcharset' && param !== null && definingFont >= 0) {
        const codePage = CHARSET_CODE_PAGES.get(param);
        if (codePage !== undefined) fontCodePages.set(definingFont, codePage);
      }
      continue;
    }
    switch (word) {
      case 'ansicpg':
        if (param !== null && param > 0) documentCodePage = state.codePage = param;
        continue;
      case 'mac':
        documentCodePage = state.codePage = 10000;
        continue;
      case 'pc':
        documentCodePage = state.codePage = 437;
        continue;
      case 'pca':
        documentCodePage = state.codePage = 850;
        continue;
      case 'f':
        flush();
        state.codePage = (param !== null ? fontCodePages.get(param) : undefined) ?? documentCodePage;
        continue;
      case 'uc':
        if (param !== null && param >= 0) state.uc = param;
        continue;
      case 'u':
        if (param !== null && !state.skip) {
          const code = param < 0 ? param + 65536 : param;
          emit(String.fromCharCode(code));
          fallbackToSkip = state.uc;
        }
        continue;
      default:
        break;
    }
    if (state.skip) continue;
    const character = CHARACTER_WORDS.get(word);
    if (character !== undefined) {
      if (!dropFallback()) emit(character);
    } else {
      dropFallback();
    }
  }
  flush();
  return out
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
