// @ts-check
// The list view's settings kept in the page's local storage.

/** Sort orders the worker knows. */
export const SORTS = ['date-desc', 'date-asc', 'size-desc', 'size-asc', 'from-asc', 'subject-asc'];
/** Page sizes; 20 is the default and is stored as absent. */
export const PAGE_SIZES = [20, 50, 100, 'all'];

/**
 * @param {Storage} storage
 * @returns {{sort: string, pageSize: number | 'all', listWidth: number | null, heightVh: number | null}}
 */
export function readViewSettings(storage) {
  const get = (/** @type {string} */ key) => {
    try {
      return storage.getItem(key);
    } catch {
      return null;
    }
  };
  const sort = get('mv.sort') ?? '';
  const size = get('mv.pageSize');
  const width = Number(get('mv.listWidth'));
  const height = Number(get('mv.heightVh'));
  return {
    sort: SORTS.includes(sort) ? sort : 'date-desc',
    pageSize: size === 'all' ? 'all' : [50, 100].includes(Number(size)) ? Number(size) : 20,
    listWidth: get('mv.listWidth') !== null && width >= 260 && width <= 10_000 ? Math.round(width) : null,
    heightVh: get('mv.heightVh') !== null && height >= 70 && height <= 95 ? Math.round(height * 10) / 10 : null,
  };
}

/**
 * @param {Storage} storage
 * @param {string} key
 * @param {string | null} value null removes the key
 */
export function writeViewSetting(storage, key, value) {
  try {
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
  } catch {
    // A full or refused storage only loses the preference.
  }
}

/**
 * The page buttons: first and last, the current with its neighbours, gaps
 * as null; at most `slots` entries (at least 5).
 * @param {number} current 1-based
 * @param {number} pages
 * @param {number} slots
 * @returns {Array<number | null>}
 */
export function pagerButtons(current, pages, slots) {
  const room = Math.max(5, slots);
  if (pages <= room) return Array.from({ length: pages }, (_, i) => i + 1);
  // A window of pages between the first and the last, with a gap on each
  // side; a side without a gap gives its slot to the window.
  const width = room - 4;
  let from = current - Math.floor((width - 1) / 2);
  let to = from + width - 1;
  if (from < 2) {
    to += 2 - from;
    from = 2;
  }
  if (to > pages - 1) {
    from -= to - (pages - 1);
    to = pages - 1;
  }
  if (from === 2) to = Math.min(pages - 1, to + 1);
  else if (to === pages - 1) from = Math.max(2, from - 1);
  /** @type {Array<number | null>} */
  const out = [1];
  if (from > 2) out.push(null);
  for (let p = from; p <= to; p++) out.push(p);
  if (to < pages - 1) out.push(null);
  out.push(pages);
  return out;
}

/**
 * The names of opened files for the status line: up to three, else the
 * first three, "…" and the number.
 * @param {string[]} names
 */
export function openedNames(names) {
  if (names.length <= 3) return names.join(', ');
  return `${names.slice(0, 3).join(', ')} … (${names.length})`;
}

/** Characters of a folder name the folder selector shows. */
export const FOLDER_NAME_CHARS = 40;

/**
 * A folder name as the folder selector shows it: a long one loses its start
 * rather than its end, which is the part that tells folders apart.
 * @param {string} name
 */
export function folderNameEnd(name) {
  const chars = Array.from(name);
  return chars.length <= FOLDER_NAME_CHARS ? name : `…${chars.slice(1 - FOLDER_NAME_CHARS).join('')}`;
}
