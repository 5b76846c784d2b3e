// @ts-check
// The worker's table of folders and message records. Ids are never reused:
// message ids count up from 0, folder ids are "f" and a running number.
// A mailbox may hold hundreds of thousands of messages, so a record is a row
// of numbers in typed arrays, its texts are numbers into a table of the
// file's distinct texts, and no body is kept.
import { createStringTable } from './string-table.js';
import { createOrderedList, listOrder } from './list-order.js';

/** @typedef {import('./reader-interface.js').MessageHeader} MessageHeader */
/** @typedef {import('./reader-interface.js').FolderInfo} FolderInfo */
/** @typedef {import('./reader-interface.js').MailFormat} MailFormat */
/** @typedef {ReturnType<typeof import('./list-order.js').createOrderedList>} OrderedList */

/**
 * One opened file. `home` is the folder it was opened into (its own folder,
 * or the shared folder of its label); closing that folder closes the file.
 * @typedef {{format: MailFormat, size: number, home: string, closed: boolean,
 *   reader: import('./reader-interface.js').MailReader | null,
 *   close: () => void}} FileEntry
 */

/** @typedef {{header: MessageHeader, entry: FileEntry, ref: unknown}} MessageRecord */

/**
 * `ids` holds the folder's messages in the order they came; `orders` the
 * list orders asked for.
 * @typedef {{id: string, name: string, format: MailFormat, ready: boolean, fileId?: string,
 *   skipped?: number, depth?: number, label?: string, ids: number[],
 *   orders: Map<string, OrderedList>}} Folder
 */

/** Rows per block of the record columns. */
const ROWS_BITS = 12;
const ROWS = 1 << ROWS_BITS;
const IN_ROWS = ROWS - 1;

/**
 * The columns of a block of rows. `file` is the number of the row's file
 * (0 once the row is removed); texts are numbers into that file's table.
 */
function createBlock() {
  return {
    date: new Float64Array(ROWS),
    size: new Float64Array(ROWS),
    ref: new Float64Array(ROWS),
    from: new Int32Array(ROWS),
    fromAddress: new Int32Array(ROWS),
    to: new Int32Array(ROWS),
    subject: new Int32Array(ROWS),
    folder: new Int32Array(ROWS),
    file: new Int32Array(ROWS),
    attachments: new Uint8Array(ROWS),
    live: 0,
  };
}
/** @typedef {ReturnType<typeof createBlock>} Block */
/** @typedef {ReturnType<typeof createStringTable>} StringTable */

export function createStore() {
  /** @type {Map<string, Folder>} */
  const folders = new Map();
  /** @type {Set<FileEntry>} */
  const entries = new Set();
  let nextFolder = 1;
  /** Id of the first row. */
  let firstId = 0;
  let rowCount = 0;
  /** @type {Array<Block | null>} blocks whose rows were all removed are let go */
  let blocks = [];
  /** Files of the rows by number (0 unused), with the text table of their home folder. */
  /** @type {Array<{entry: FileEntry, texts: StringTable} | null>} */
  let files = [null];
  /** @type {Map<FileEntry, number>} */
  const fileNumbers = new Map();
  /** Text tables by home folder. @type {Map<string, StringTable>} */
  const tables = new Map();
  /** References that are not numbers, by id (numbers stay in the column). @type {Map<number, unknown>} */
  const otherRefs = new Map();
  /** @type {Map<string, import('./list-order.js').Order>} */
  const orderings = new Map();
  let version = 0;

  /**
   * The block and position of a live row, or null.
   * @param {number} id
   * @returns {[Block, number] | null}
   */
  function rowOf(id) {
    const row = id - firstId;
    if (!Number.isSafeInteger(row) || row < 0 || row >= rowCount) return null;
    const block = blocks[row >>> ROWS_BITS];
    const at = row & IN_ROWS;
    return block && block.file[at] !== 0 ? [block, at] : null;
  }

  /** @param {Block} block @param {number} at */
  const textsOf = (block, at) => /** @type {{texts: StringTable}} */ (files[block.file[at]]).texts;

  /** @param {number} id @returns {MessageHeader} */
  function header(id) {
    const [block, at] = /** @type {[Block, number]} */ (rowOf(id));
    const texts = textsOf(block, at);
    return {
      id,
      folderId: `f${block.folder[at]}`,
      from: texts.text(block.from[at]),
      fromAddress: texts.text(block.fromAddress[at]),
      to: texts.text(block.to[at]),
      subject: texts.text(block.subject[at]),
      date: block.date[at],
      size: block.size[at],
      maybeAttachments: block.attachments[at] === 1,
    };
  }

  /** The block of a live row. @param {number} id */
  const blockOf = (id) => /** @type {Block} */ (blocks[(id - firstId) >>> ROWS_BITS]);

  /** What the list orders read, for live rows only. @type {import('./list-order.js').Rows} */
  const rows = {
    date: (id) => blockOf(id).date[(id - firstId) & IN_ROWS],
    size: (id) => blockOf(id).size[(id - firstId) & IN_ROWS],
    sender(id) {
      const block = blockOf(id);
      const at = (id - firstId) & IN_ROWS;
      const texts = textsOf(block, at);
      return texts.text(block.from[at]) || texts.text(block.fromAddress[at]);
    },
    subject(id) {
      const block = blockOf(id);
      const at = (id - firstId) & IN_ROWS;
      return textsOf(block, at).text(block.subject[at]);
    },
  };

  /** @param {FileEntry} entry */
  function fileNumber(entry) {
    let number = fileNumbers.get(entry);
    if (number === undefined) {
      let texts = tables.get(entry.home);
      if (!texts) {
        texts = createStringTable();
        tables.set(entry.home, texts);
      }
      number = files.length;
      files.push({ entry, texts });
      fileNumbers.set(entry, number);
    }
    return number;
  }

  /** @param {number} id @returns {boolean} whether the row was live */
  function removeRow(id) {
    const found = rowOf(id);
    if (!found) return false;
    const [block, at] = found;
    block.file[at] = 0;
    otherRefs.delete(id);
    block.live--;
    const index = (id - firstId) >>> ROWS_BITS;
    if (block.live === 0 && index < blocks.length - 1) blocks[index] = null;
    return true;
  }

  return {
    folders,
    entries,
    /** Counts every change of records or folders. */
    get version() {
      return version;
    },
    /**
     * @param {{name: string, format: MailFormat, ready?: boolean, fileId?: string | 'self',
     *   depth?: number, label?: string}} props
     */
    addFolder(props) {
      const id = `f${nextFolder++}`;
      /** @type {Folder} */
      const folder = { id, name: props.name, format: props.format, ready: props.ready ?? false, ids: [], orders: new Map() };
      if (props.fileId !== undefined) folder.fileId = props.fileId === 'self' ? id : props.fileId;
      if (props.depth !== undefined) folder.depth = props.depth;
      if (props.label !== undefined) folder.label = props.label;
      folders.set(id, folder);
      version++;
      return folder;
    },
    /**
     * Adds a record to the table and to the given folders (its own first).
     * @param {Omit<MessageHeader, 'id' | 'folderId'>} fields
     * @param {FileEntry} entry
     * @param {unknown} ref
     * @param {Folder[]} into
     */
    addRecord(fields, entry, ref, into) {
      const file = fileNumber(entry);
      const texts = /** @type {{texts: StringTable}} */ (files[file]).texts;
      const row = rowCount++;
      const index = row >>> ROWS_BITS;
      if (index === blocks.length) {
        const last = blocks[index - 1];
        if (last && last.live === 0) blocks[index - 1] = null;
        blocks.push(createBlock());
      }
      const block = /** @type {Block} */ (blocks[index]);
      const at = row & IN_ROWS;
      const id = firstId + row;
      block.date[at] = fields.date;
      block.size[at] = fields.size;
      block.from[at] = texts.intern(fields.from);
      block.fromAddress[at] = texts.intern(fields.fromAddress);
      block.to[at] = texts.intern(fields.to);
      block.subject[at] = texts.intern(fields.subject);
      block.attachments[at] = fields.maybeAttachments ? 1 : 0;
      block.folder[at] = Number(into[0].id.slice(1));
      block.file[at] = file;
      block.live++;
      if (typeof ref === 'number') block.ref[at] = ref;
      else {
        block.ref[at] = NaN;
        if (ref !== null && ref !== undefined) otherRefs.set(id, ref);
      }
      for (const folder of into) folder.ids.push(id);
      version++;
      return id;
    },
    /** @param {Folder} folder */
    markReady(folder) {
      folder.ready = true;
      version++;
    },
    /**
     * @param {number} id
     * @returns {MessageRecord | undefined}
     */
    record(id) {
      const found = rowOf(id);
      if (!found) return undefined;
      const [block, at] = found;
      const number = block.ref[at];
      const ref = Number.isNaN(number) ? (otherRefs.get(id) ?? null) : number;
      return { header: header(id), entry: /** @type {{entry: FileEntry}} */ (files[block.file[at]]).entry, ref };
    },
    header,
    /**
     * The file a live record comes from.
     * @param {number} id
     */
    fileOf(id) {
      const found = rowOf(id);
      return found ? /** @type {{entry: FileEntry}} */ (files[found[0].file[found[1]]]).entry : undefined;
    },
    /**
     * A folder's ids in a list order, kept and brought up to date with the
     * messages added since it was last asked for.
     * @param {Folder} folder
     * @param {string} sort
     * @param {string} locale
     */
    orderedIds(folder, sort, locale) {
      const key = `${sort}\u0000${locale}`;
      let ordered = folder.orders.get(key);
      if (!ordered) {
        let order = orderings.get(key);
        if (!order) {
          order = listOrder(rows, sort, locale);
          orderings.set(key, order);
        }
        ordered = createOrderedList(order);
        folder.orders.set(key, ordered);
      }
      ordered.update(folder.ids);
      return ordered;
    },
    /** @returns {FolderInfo[]} */
    folderInfos() {
      return [...folders.values()].map((f) => {
        /** @type {FolderInfo} */
        const info = { id: f.id, name: f.name, format: f.format, count: f.ids.length, ready: f.ready };
        if (f.fileId !== undefined) info.fileId = f.fileId;
        if (f.skipped !== undefined) info.skipped = f.skipped;
        if (f.depth !== undefined) info.depth = f.depth;
        return info;
      });
    },
    /**
     * Removes folders and their messages; the files opened into them are
     * closed. Returns the removed message ids.
     * @param {Set<string>} folderIds
     */
    removeFolders(folderIds) {
      /** @type {number[]} */
      const removed = [];
      for (const id of folderIds) {
        const folder = folders.get(id);
        if (!folder) continue;
        for (const messageId of folder.ids) if (removeRow(messageId)) removed.push(messageId);
        folders.delete(id);
        tables.delete(id);
      }
      for (const entry of [...entries]) {
        if (folderIds.has(entry.home)) {
          entries.delete(entry);
          entry.closed = true;
          entry.close();
          const number = fileNumbers.get(entry);
          if (number !== undefined) files[number] = null;
          fileNumbers.delete(entry);
        }
      }
      version++;
      return removed;
    },
    /** Bytes of all opened files. */
    openedBytes() {
      let total = 0;
      for (const entry of entries) total += entry.size;
      return total;
    },
    /** Drops everything, closing every file. */
    clear() {
      for (const entry of entries) {
        entry.closed = true;
        entry.close();
      }
      entries.clear();
      folders.clear();
      firstId += rowCount;
      rowCount = 0;
      blocks = [];
      files = [null];
      fileNumbers.clear();
      tables.clear();
      otherRefs.clear();
      version++;
    },
  };
}
