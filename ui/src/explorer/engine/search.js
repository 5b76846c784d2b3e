// @ts-check
// The two full-text indexes of the opened messages (headers, and body text),
// the query rule (every word a prefix, all words in the same index) and the
// orders of the message list.
import MiniSearch from 'minisearch';

/** Sort orders of the list. */
export const SORT_ORDERS = Object.freeze(['date-desc', 'date-asc', 'size-desc', 'size-asc', 'from-asc', 'subject-asc']);

/** Line breaks, white space, Unicode separators and punctuation end a token. */
const TOKEN_BREAK = /[\s\p{Z}\p{P}]+/u;

/**
 * Words of a text as the indexes and the queries see them.
 * @param {string} text
 */
export function tokenize(text) {
  return text
    .split(TOKEN_BREAK)
    .filter((token) => token !== '')
    .map((token) => token.toLowerCase());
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

const REPLY_PREFIXES = /^(?:\s*(?:re|aw|antw|fw|fwd|wg|tr|rv|sv|vs|enc)\s*(?:\[\d+\])?\s*:\s*)+/i;

/**
 * A subject without its reply and forward prefixes ("Re:", "AW[2]:", ...).
 * @param {string} subject
 */
export function subjectSortKey(subject) {
  return subject.replace(REPLY_PREFIXES, '').trim();
}

/** @type {Omit<import('minisearch').Options, 'fields'>} */
const indexOptions = {
  idField: 'id',
  tokenize,
  processTerm: (term) => term || null,
  searchOptions: { prefix: true, combineWith: 'AND' },
};

/**
 * @typedef {{id: number, from: string, fromAddress: string, to: string, subject: string,
 *   date: number}} HeaderDocument
 */

export function createSearchIndexes() {
  // The header fields (from: name and address, to, subject, dateText) go
  // into one indexed text: every query word may match any of them, so the
  // hits are those of separate fields, and one field costs a third less to add.
  const headers = new MiniSearch({ ...indexOptions, fields: ['header'] });
  const texts = new MiniSearch({ ...indexOptions, fields: ['text'] });
  // Headers wait in a backlog and enter the index in slices of work, so that
  // a scan is not slowed by indexing; a search takes in the whole backlog
  // first, so it always covers every message.
  /** @type {HeaderDocument[]} */
  let backlog = [];
  let backlogAt = 0;
  /** @type {Set<number>} */
  const removedWaiting = new Set();
  /** @param {number} deadline a performance.now() time; Infinity for all */
  const indexBacklog = (deadline) => {
    while (backlogAt < backlog.length) {
      const header = backlog[backlogAt++];
      if (removedWaiting.delete(header.id)) continue;
      headers.add({
        id: header.id,
        header: `${header.from} ${header.fromAddress}\n${header.to}\n${header.subject}\n${dateText(header.date)}`,
      });
      if ((backlogAt & 63) === 0 && performance.now() >= deadline) break;
    }
    if (backlogAt >= backlog.length) {
      backlog = [];
      backlogAt = 0;
      removedWaiting.clear();
    }
    return backlogAt < backlog.length;
  };
  return {
    /** @param {HeaderDocument} header */
    addHeader(header) {
      backlog.push(header);
    },
    /**
     * Indexes waiting headers until the deadline; true while some still wait.
     * @param {number} deadline a performance.now() time
     */
    indexBacklog,
    /** Headers not yet in the index. */
    backlogSize: () => backlog.length - backlogAt,
    /** @param {number} id @param {string} text */
    addText(id, text) {
      if (text !== '' && !texts.has(id)) texts.add({ id, text });
    },
    /** @param {number} id */
    remove(id) {
      if (headers.has(id)) headers.discard(id);
      else if (backlogAt < backlog.length) removedWaiting.add(id);
      if (texts.has(id)) texts.discard(id);
    },
    /** Empties both indexes. */
    clear() {
      backlog = [];
      backlogAt = 0;
      removedWaiting.clear();
      headers.removeAll();
      texts.removeAll();
    },
    /**
     * The ids matching a query: every word of it as a prefix of some word of
     * the same index, headers or text; the hits of both together.
     * @param {string} query
     * @returns {Set<number>}
     */
    search(query) {
      const hits = new Set();
      if (tokenize(query).length === 0) return hits;
      indexBacklog(Infinity);
      for (const index of [headers, texts]) for (const hit of index.search(query)) hits.add(hit.id);
      return hits;
    },
  };
}

/**
 * @typedef {{id: number, from: string, fromAddress: string, subject: string, date: number,
 *   size: number}} SortRecord
 */

/**
 * Orders ids for the list. `ids` must be in date order (date, then id, both
 * ascending), as ready folders keep them; the result is a new array.
 * @param {number[]} ids
 * @param {(id: number) => SortRecord} record
 * @param {string} sort
 * @param {string} locale
 */
export function orderIds(ids, record, sort, locale) {
  /** @param {number} a @param {number} b */
  const newestFirst = (a, b) => record(b).date - record(a).date || b - a;
  switch (sort) {
    case 'date-asc':
      return ids.slice();
    case 'size-desc':
      return ids.slice().sort((a, b) => record(b).size - record(a).size || newestFirst(a, b));
    case 'size-asc':
      return ids.slice().sort((a, b) => record(a).size - record(b).size || newestFirst(a, b));
    case 'from-asc':
    case 'subject-asc': {
      let collator;
      try {
        collator = new Intl.Collator(locale || undefined, { numeric: true, sensitivity: 'accent' });
      } catch {
        collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'accent' });
      }
      /** @type {(r: SortRecord) => string} */
      const keyOf = sort === 'from-asc' ? (r) => (r.from || r.fromAddress).trim() : (r) => subjectSortKey(r.subject);
      const keys = new Map(ids.map((id) => [id, keyOf(record(id))]));
      return ids.slice().sort((a, b) => {
        const ka = /** @type {string} */ (keys.get(a));
        const kb = /** @type {string} */ (keys.get(b));
        if ((ka === '') !== (kb === '')) return ka === '' ? 1 : -1;
        return collator.compare(ka, kb) || newestFirst(a, b);
      });
    }
    default:
      return ids.slice().reverse();
  }
}

/**
 * Sorts ids into date order (date, then id, ascending), in place.
 * @param {number[]} ids
 * @param {(id: number) => {date: number}} record
 */
export function sortByDate(ids, record) {
  // Each record is looked up once, not once per comparison.
  const keyed = ids.map((id) => ({ id, date: record(id).date }));
  keyed.sort((a, b) => a.date - b.date || a.id - b.id);
  for (let i = 0; i < keyed.length; i++) ids[i] = keyed[i].id;
  return ids;
}
