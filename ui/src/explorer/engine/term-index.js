// @ts-check
// An inverted index with prefix search, kept small: no document text is
// stored, each word once per part, and the documents of each word as a list
// threaded through two typed arrays. Documents are added in parts (the
// messages of one opened file, or of one shared folder), and a part is
// dropped whole when its file is closed, so closing leaves nothing behind and
// no clean-up pass is ever needed.
import { ownString } from './string-table.js';

/** Postings per block of the posting arrays. */
const BLOCK_BITS = 16;
const BLOCK = 1 << BLOCK_BITS;
const IN_BLOCK = BLOCK - 1;

/**
 * One part's words and postings. Posting 0 is unused: it ends every list.
 * @typedef {{numbers: Map<string, number>, words: string[], heads: Int32Array,
 *   docs: Int32Array[], next: Int32Array[], used: number, low: number, high: number}} Part
 */

/** @returns {Part} */
function createPart() {
  const docs = new Int32Array(BLOCK);
  docs[0] = -1;
  return {
    numbers: new Map(),
    words: [],
    heads: new Int32Array(64),
    docs: [docs],
    next: [new Int32Array(BLOCK)],
    used: 1,
    low: Infinity,
    high: -Infinity,
  };
}

/**
 * Adds a document's words to a part (a word it already has once is not added again).
 * @param {Part} part
 * @param {number} id
 * @param {string[]} words
 */
function addToPart(part, id, words) {
  for (const word of words) {
    let number = part.numbers.get(word);
    if (number === undefined) {
      number = part.words.length;
      const own = ownString(word);
      part.words.push(own);
      part.numbers.set(own, number);
      if (number === part.heads.length) {
        const heads = new Int32Array(number * 2);
        heads.set(part.heads);
        part.heads = heads;
      }
    } else {
      // Documents are added one at a time: the word's newest posting is this
      // document's when the word came up before in it.
      const head = part.heads[number];
      if (part.docs[head >>> BLOCK_BITS][head & IN_BLOCK] === id) continue;
    }
    const posting = part.used++;
    if ((posting & IN_BLOCK) === 0) {
      part.docs.push(new Int32Array(BLOCK));
      part.next.push(new Int32Array(BLOCK));
    }
    part.docs[posting >>> BLOCK_BITS][posting & IN_BLOCK] = id;
    part.next[posting >>> BLOCK_BITS][posting & IN_BLOCK] = part.heads[number];
    part.heads[number] = posting;
  }
  if (id < part.low) part.low = id;
  if (id > part.high) part.high = id;
}

/**
 * Marks the documents having a word that starts with `prefix` and all the
 * `round` earlier prefixes: their mark goes from `round` to `round + 1`.
 * Returns how many were marked.
 * @param {Part} part
 * @param {string} prefix
 * @param {Uint16Array} marks by document id minus part.low
 * @param {number} round
 */
function markPrefix(part, prefix, marks, round) {
  const { words, heads, docs, next, low } = part;
  const first = prefix.charCodeAt(0);
  let marked = 0;
  for (let number = 0; number < words.length; number++) {
    const word = words[number];
    if (word.charCodeAt(0) !== first || !word.startsWith(prefix)) continue;
    for (let posting = heads[number]; posting !== 0; posting = next[posting >>> BLOCK_BITS][posting & IN_BLOCK]) {
      const at = docs[posting >>> BLOCK_BITS][posting & IN_BLOCK] - low;
      if (marks[at] === round) {
        marks[at] = round + 1;
        marked++;
      }
    }
  }
  return marked;
}

/** The documents a search found. @typedef {{has: (id: number) => boolean}} Hits */

export function createTermIndex() {
  /** @type {Map<string, Part>} */
  const parts = new Map();
  return {
    /**
     * @param {string} partKey
     * @param {number} id a document id, never used before in this part but
     *   by the calls just before (a document's words may come in several)
     * @param {string[]} words
     */
    add(partKey, id, words) {
      if (words.length === 0) return;
      let part = parts.get(partKey);
      if (!part) {
        part = createPart();
        parts.set(partKey, part);
      }
      addToPart(part, id, words);
    },
    /** @param {string} partKey */
    drop(partKey) {
      parts.delete(partKey);
    },
    clear() {
      parts.clear();
    },
    /**
     * The documents that have, for every one of `prefixes`, a word starting with it.
     * @param {string[]} prefixes non-empty
     * @returns {Hits}
     */
    search(prefixes) {
      /** @type {Array<{low: number, marks: Uint16Array}>} */
      const found = [];
      const wanted = Math.min(prefixes.length, 0xffff);
      for (const part of parts.values()) {
        if (part.used === 1) continue;
        const marks = new Uint16Array(part.high - part.low + 1);
        let round = 0;
        while (round < wanted && markPrefix(part, prefixes[round], marks, round) > 0) round++;
        if (round === wanted) found.push({ low: part.low, marks });
      }
      return {
        has(id) {
          for (const { low, marks } of found) if (marks[id - low] === wanted) return true;
          return false;
        },
      };
    },
  };
}
