// @ts-check
// The two full-text indexes of the opened messages (headers, and body text)
// and the query rule: every word a prefix, all words in the same index.
import { createTermIndex } from './term-index.js';

/** Line breaks, white space, Unicode separators and punctuation end a token. */
const TOKEN_BREAK = /[\s\p{Z}\p{P}]+/u;

/** Which ASCII characters end a token, by code. */
const ASCII_BREAK = Uint8Array.from({ length: 0x80 }, (_, code) => (TOKEN_BREAK.test(String.fromCharCode(code)) ? 1 : 0));

/**
 * Words of a text as the indexes and the queries see them.
 * @param {string} text
 */
export function tokenize(text) {
  const lower = text.toLowerCase();
  /** @type {string[]} */
  const tokens = [];
  let start = 0;
  for (let at = 0; at < lower.length; at++) {
    const code = lower.charCodeAt(at);
    // Beyond ASCII, the pattern's Unicode classes decide.
    if (code >= 0x80) return splitTokens(lower);
    if (ASCII_BREAK[code] === 0) continue;
    if (at > start) tokens.push(lower.slice(start, at));
    start = at + 1;
  }
  if (lower.length > start) tokens.push(lower.slice(start));
  return tokens;
}

/** @param {string} lower */
function splitTokens(lower) {
  const tokens = lower.split(TOKEN_BREAK);
  // Runs of breaks split once, so only a break at either end leaves an empty token.
  if (tokens[tokens.length - 1] === '') tokens.pop();
  if (tokens[0] === '') tokens.shift();
  return tokens;
}

/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');

/**
 * The date as searchable text: "2024-03-05 05.03.2024" (UTC), empty for 0.
 * @param {number} date
 */
export function dateText(date) {
  if (!date) return '';
  const d = new Date(date);
  if (Number.isNaN(d.getTime())) return '';
  const y = String(d.getUTCFullYear()).padStart(4, '0');
  const m = two(d.getUTCMonth() + 1);
  const day = two(d.getUTCDate());
  return `${y}-${m}-${day} ${day}.${m}.${y}`;
}

/** Texts tokenized lately, with their words, at most this many. */
const REMEMBERED_TEXTS = 4096;
/** @type {Map<string, string[]>} */
const textWords = new Map();

/**
 * The words of a text, remembered: the senders, recipients and subjects of
 * a mailbox repeat.
 * @param {string} text
 */
function rememberedWords(text) {
  let words = textWords.get(text);
  if (words === undefined) {
    words = tokenize(text);
    if (textWords.size >= REMEMBERED_TEXTS) textWords.clear();
    textWords.set(text, words);
  }
  return words;
}

/**
 * The two indexes: every message's header fields, and the text of the
 * messages whose text is indexed. Messages are added under their part (the
 * folder of the file they come from), which is dropped with the file.
 */
export function createSearchIndexes() {
  const headers = createTermIndex();
  const texts = createTermIndex();
  return {
    /**
     * @param {string} part
     * @param {number} id
     * @param {{from: string, fromAddress: string, to: string, subject: string, date: number}} header
     */
    addHeader(part, id, header) {
      // The words of the sender's name and address, the recipients' text,
      // the subject and the date as text, field by field: the same as those
      // of the fields' texts joined with breaks between them.
      headers.add(part, id, rememberedWords(header.from));
      headers.add(part, id, rememberedWords(header.fromAddress));
      headers.add(part, id, rememberedWords(header.to));
      headers.add(part, id, rememberedWords(header.subject));
      headers.add(part, id, rememberedWords(dateText(header.date)));
    },
    /** @param {string} part @param {number} id @param {string} text */
    addText(part, id, text) {
      texts.add(part, id, tokenize(text));
    },
    /** @param {string} part */
    dropPart(part) {
      headers.drop(part);
      texts.drop(part);
    },
    /** Empties both indexes. */
    clear() {
      headers.clear();
      texts.clear();
    },
    /**
     * The messages matching a query: every word of it as a prefix of some
     * word of the same index, headers or text; the hits of both together.
     * Null for a query without words.
     * @param {string} query
     * @returns {import('./term-index.js').Hits | null}
     */
    search(query) {
      const words = tokenize(query);
      if (words.length === 0) return null;
      const inHeaders = headers.search(words);
      const inTexts = texts.search(words);
      return { has: (id) => inHeaders.has(id) || inTexts.has(id) };
    },
  };
}
