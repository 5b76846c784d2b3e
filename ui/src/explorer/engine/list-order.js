// @ts-check
// The orders of the message list. Each is total (ties end in the message
// id), so a folder's ordered ids can be kept up to date while it grows: the
// ids added since are sorted on their own and merged in.

const REPLY_PREFIXES = /^(?:\s*(?:re|aw|antw|fw|fwd|wg|tr|rv|sv|vs|enc)\s*(?:\[\d+\])?\s*:\s*)+/i;

/**
 * A subject without its reply and forward prefixes ("Re:", "AW[2]:", ...).
 * @param {string} subject
 */
export function subjectSortKey(subject) {
  return subject.replace(REPLY_PREFIXES, '').trim();
}

/**
 * What the orders read of a message.
 * @typedef {{date: (id: number) => number, size: (id: number) => number,
 *   sender: (id: number) => string, subject: (id: number) => string}} Rows
 */

/**
 * One order: the comparison, and for orders by text the key each id is
 * compared by (worked out once per id, not once per comparison).
 * @typedef {{key: ((id: number) => string) | null,
 *   compare: (a: number, b: number, keyA: string, keyB: string) => number}} Order
 */

/** Ids in an order, with their keys when the order has them. @typedef {{ids: number[], keys: string[] | null}} Ordered */

/** @param {string} locale */
function collatorFor(locale) {
  try {
    return new Intl.Collator(locale || undefined, { numeric: true, sensitivity: 'accent' });
  } catch {
    return new Intl.Collator(undefined, { numeric: true, sensitivity: 'accent' });
  }
}

/**
 * @param {Rows} rows
 * @param {string} sort
 * @param {string} locale
 * @returns {Order}
 */
export function listOrder(rows, sort, locale) {
  /** @param {number} a @param {number} b */
  const newestFirst = (a, b) => rows.date(b) - rows.date(a) || b - a;
  switch (sort) {
    case 'date-asc':
      return { key: null, compare: (a, b) => rows.date(a) - rows.date(b) || a - b };
    case 'size-desc':
      return { key: null, compare: (a, b) => rows.size(b) - rows.size(a) || newestFirst(a, b) };
    case 'size-asc':
      return { key: null, compare: (a, b) => rows.size(a) - rows.size(b) || newestFirst(a, b) };
    case 'from-asc':
    case 'subject-asc': {
      const collator = collatorFor(locale);
      return {
        key: sort === 'from-asc' ? (id) => rows.sender(id).trim() : (id) => subjectSortKey(rows.subject(id)),
        // Empty keys go last.
        compare: (a, b, keyA, keyB) =>
          (keyA === '') !== (keyB === '') ? (keyA === '' ? 1 : -1) : collator.compare(keyA, keyB) || newestFirst(a, b),
      };
    }
    default:
      return { key: null, compare: newestFirst };
  }
}

/**
 * The ids sorted into the order, as a new list.
 * @param {number[]} ids
 * @param {Order} order
 * @returns {Ordered}
 */
export function sortIds(ids, order) {
  const { key, compare } = order;
  if (key === null) return { ids: ids.slice().sort((a, b) => compare(a, b, '', '')), keys: null };
  const pairs = ids.map((id) => ({ id, key: key(id) }));
  pairs.sort((a, b) => compare(a.id, b.id, a.key, b.key));
  return { ids: pairs.map((p) => p.id), keys: pairs.map((p) => p.key) };
}

/**
 * Two lists in the same order merged into one.
 * @param {Ordered} left
 * @param {Ordered} right
 * @param {Order} order
 * @returns {Ordered}
 */
export function mergeIds(left, right, order) {
  const { compare } = order;
  const a = left.ids;
  const b = right.ids;
  const keyed = left.keys !== null && right.keys !== null;
  const ka = left.keys ?? [];
  const kb = right.keys ?? [];
  /** @type {number[]} */
  const ids = [];
  /** @type {string[]} */
  const keys = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j >= b.length || (i < a.length && compare(a[i], b[j], ka[i], kb[j]) <= 0)) {
      if (keyed) keys.push(ka[i]);
      ids.push(a[i++]);
    } else {
      if (keyed) keys.push(kb[j]);
      ids.push(b[j++]);
    }
  }
  return { ids, keys: keyed ? keys : null };
}

/** Ids added lately, up to this many (or an eighth of the others), wait in a small part of their own. */
const RECENT_IDS = 4096;

/**
 * A folder's ids in one order, kept up to date cheaply while the folder
 * grows (a list request comes every few hundred milliseconds while a large
 * file is read): the ids added since the last request are sorted on their
 * own and merged into a small part of recent ids; a page is read from the
 * large and the small part at once; the small part is merged into the large
 * one once it has grown to an eighth of it.
 * @param {Order} order
 */
export function createOrderedList(order) {
  /** @type {Ordered} */
  let large = { ids: [], keys: order.key ? [] : null };
  /** @type {Ordered | null} */
  let recent = null;
  /** Ids of the folder taken in. */
  let taken = 0;
  return {
    /**
     * Takes in the ids the folder has gained (it only ever grows).
     * @param {number[]} folderIds
     */
    update(folderIds) {
      if (folderIds.length === taken) return;
      const added = sortIds(folderIds.slice(taken), order);
      taken = folderIds.length;
      recent = recent ? mergeIds(recent, added, order) : added;
      if (recent.ids.length > Math.max(RECENT_IDS, large.ids.length >> 3)) {
        large = mergeIds(large, recent, order);
        recent = null;
      }
    },
    get length() {
      return large.ids.length + (recent?.ids.length ?? 0);
    },
    /**
     * The ids from position `start` up to `end`, as a new list.
     * @param {number} start
     * @param {number} end
     */
    slice(start, end) {
      if (!recent) return large.ids.slice(start, end);
      const a = large.ids;
      const b = recent.ids;
      const ka = large.keys ?? [];
      const kb = recent.keys ?? [];
      /** @type {number[]} */
      const out = [];
      let i = 0;
      let j = 0;
      for (let at = 0; at < end && (i < a.length || j < b.length); at++) {
        const id = j >= b.length || (i < a.length && order.compare(a[i], b[j], ka[i], kb[j]) <= 0) ? a[i++] : b[j++];
        if (at >= start) out.push(id);
      }
      return out;
    },
  };
}
