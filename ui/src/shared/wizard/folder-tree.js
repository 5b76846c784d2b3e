// @ts-check
// The options step's folder tree from the check's folder list: hierarchy,
// grouping, which folders are skipped by default, and the selection rules.

/**
 * @typedef {{name: string, displayName?: string, messages?: number, sizeEstimate?: number, sizeExact?: boolean,
 *   specialUse?: string, existingMessages?: number | null}} FolderDetail
 * @typedef {{folder: FolderDetail, name: string, label: string, depth: number, parent: string | null,
 *   children: string[], skippable: boolean}} FolderRow
 */

/** Special uses that are skipped unless chosen. */
const SKIPPED_USES = ['junk', 'trash', 'drafts', 'all', 'flagged', 'important'];

/** Special uses of folders that only show mail of other folders. */
const VIRTUAL_USES = ['all', 'flagged', 'important'];

/** Last name parts of folders skipped unless chosen. */
const SKIPPED_NAMES = [
  'spam',
  'junk',
  'bulk',
  'trash',
  'deleted',
  'deleted messages',
  'papierkorb',
  'gelöscht',
  'gelöschte elemente',
  'drafts',
  'draft',
  'entwürfe',
];

/** Top-level names shown right after the inbox. */
const SECOND_GROUP = ['sent', 'drafts', 'entwürfe'];

/**
 * "/" when any name holds one, else ".".
 * @param {FolderDetail[]} folders
 * @returns {string}
 */
export function delimiterOf(folders) {
  return folders.some((folder) => folder.name.includes('/')) ? '/' : '.';
}

/**
 * @param {FolderDetail} folder
 * @returns {boolean}
 */
export function isSkippable(folder) {
  if (folder.specialUse && SKIPPED_USES.includes(folder.specialUse)) return true;
  const last = (/** @type {string | undefined} */ text) =>
    String(text ?? '')
      .toLowerCase()
      .split('/')
      .at(-1) ?? '';
  return SKIPPED_NAMES.includes(last(folder.displayName)) || SKIPPED_NAMES.includes(last(folder.name));
}

/**
 * @param {FolderDetail} folder
 * @returns {boolean}
 */
export function isVirtual(folder) {
  return Boolean(folder.specialUse && VIRTUAL_USES.includes(folder.specialUse));
}

/**
 * The check's totals over the folders that hold mail of their own: a virtual
 * folder (Gmail's "All Mail", "Starred", "Important") shows mail that other
 * folders hold, so counting it would count that mail twice.
 * @param {FolderDetail[]} folders
 * @returns {{messages: number, bytes: number, approximate: boolean}}
 */
export function countedTotals(folders) {
  const counted = folders.filter((folder) => !isVirtual(folder));
  return {
    messages: counted.reduce((sum, folder) => sum + (Number(folder.messages) || 0), 0),
    bytes: counted.reduce((sum, folder) => sum + (Number(folder.sizeEstimate) || 0), 0),
    approximate: counted.some((folder) => folder.sizeExact === false),
  };
}

/**
 * @param {FolderDetail} folder
 * @param {boolean} skippable
 * @returns {number}
 */
function groupOf(folder, skippable) {
  const lower = folder.name.toLowerCase();
  if (lower === 'inbox') return 0;
  if (SECOND_GROUP.includes(lower)) return 1;
  return skippable ? 3 : 2;
}

/** @param {FolderRow} a @param {FolderRow} b */
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

/**
 * The rows in display order: top-level groups, each parent followed by its
 * children (depth first).
 * @param {FolderDetail[]} folders
 * @returns {FolderRow[]}
 */
export function folderRows(folders) {
  const delimiter = delimiterOf(folders);
  const names = new Set(folders.map((folder) => folder.name));
  /** @type {Map<string, FolderRow>} */
  const rows = new Map();
  for (const folder of folders) {
    const cut = folder.name.lastIndexOf(delimiter);
    const parentName = cut > 0 ? folder.name.slice(0, cut) : null;
    const parent = parentName !== null && names.has(parentName) ? parentName : null;
    const shown = folder.displayName || folder.name;
    const label = parent ? shown.slice(shown.lastIndexOf(delimiter) + 1) || shown : shown;
    rows.set(folder.name, { folder, name: folder.name, label, depth: 0, parent, children: [], skippable: isSkippable(folder) });
  }
  for (const row of rows.values()) if (row.parent) rows.get(row.parent)?.children.push(row.name);
  /** @type {FolderRow[]} */
  const ordered = [];
  /** @param {FolderRow} row @param {number} depth */
  const visit = (row, depth) => {
    row.depth = depth;
    ordered.push(row);
    const children = row.children.map((name) => /** @type {FolderRow} */ (rows.get(name))).sort(byName);
    for (const child of children) visit(child, depth + 1);
  };
  const top = [...rows.values()].filter((row) => !row.parent);
  top.sort((a, b) => groupOf(a.folder, a.skippable) - groupOf(b.folder, b.skippable) || byName(a, b));
  for (const row of top) visit(row, 0);
  return ordered;
}

/**
 * The job's chosen folders that still exist, else every folder not skipped by default.
 * @param {FolderDetail[]} folders
 * @param {string[]} includeFolders
 * @returns {Set<string>}
 */
export function initialSelection(folders, includeFolders) {
  const existing = includeFolders.filter((name) => folders.some((folder) => folder.name === name));
  if (existing.length) return new Set(existing);
  return new Set(folders.filter((folder) => !isSkippable(folder)).map((folder) => folder.name));
}

/**
 * The names of all folders below a row.
 * @param {FolderRow[]} rows
 * @param {string} name
 * @returns {string[]}
 */
export function descendantsOf(rows, name) {
  const byName = new Map(rows.map((row) => [row.name, row]));
  /** @type {string[]} */
  const found = [];
  const stack = [...(byName.get(name)?.children ?? [])];
  while (stack.length) {
    const next = /** @type {string} */ (stack.pop());
    found.push(next);
    stack.push(...(byName.get(next)?.children ?? []));
  }
  return found;
}

/**
 * Parents with no selected folder below them start collapsed.
 * @param {FolderRow[]} rows
 * @param {Set<string>} selected
 * @returns {Set<string>}
 */
export function initiallyCollapsed(rows, selected) {
  return new Set(
    rows.filter((row) => row.children.length && !descendantsOf(rows, row.name).some((name) => selected.has(name))).map((row) => row.name),
  );
}

/**
 * Rows that are shown: those without a collapsed ancestor.
 * @param {FolderRow[]} rows
 * @param {Set<string>} collapsed
 * @returns {FolderRow[]}
 */
export function visibleRows(rows, collapsed) {
  const byName = new Map(rows.map((row) => [row.name, row]));
  return rows.filter((row) => {
    for (let parent = row.parent; parent; parent = byName.get(parent)?.parent ?? null) {
      if (collapsed.has(parent)) return false;
    }
    return true;
  });
}

/**
 * The folders "select all" acts on: all but the virtual ones.
 * @param {FolderDetail[]} folders
 * @returns {string[]}
 */
export function selectableNames(folders) {
  return folders.filter((folder) => !isVirtual(folder)).map((folder) => folder.name);
}

/**
 * Totals of the selection: folders, messages and size (scaled by the
 * preview where there is one), and the new messages of an incremental export.
 * @param {FolderDetail[]} folders
 * @param {Set<string>} selected
 * @param {Map<string, number> | null} preview folder → messages the filters keep
 * @returns {{folders: number, messages: number, bytes: number, newMessages: number | null, allMessages: number}}
 */
export function selectionSummary(folders, selected, preview) {
  let messages = 0;
  let allMessages = 0;
  let bytes = 0;
  let newMessages = 0;
  let anyExisting = false;
  let count = 0;
  for (const folder of folders) {
    if (!selected.has(folder.name)) continue;
    count += 1;
    const total = Number(folder.messages) || 0;
    const kept = preview?.has(folder.name) ? /** @type {number} */ (preview.get(folder.name)) : total;
    const size = Number(folder.sizeEstimate) || 0;
    messages += kept;
    allMessages += total;
    bytes += total > 0 ? (size * kept) / total : size;
    const existing = folder.existingMessages;
    if (existing !== null && existing !== undefined) anyExisting = true;
    newMessages += Math.max(0, total - (Number(existing) || 0));
  }
  return { folders: count, messages, bytes: Math.round(bytes), newMessages: anyExisting ? newMessages : null, allMessages };
}

/**
 * The selected names in tree order.
 * @param {FolderRow[]} rows
 * @param {Set<string>} selected
 * @returns {string[]}
 */
export function selectedInOrder(rows, selected) {
  return rows.filter((row) => selected.has(row.name)).map((row) => row.name);
}
