// @ts-check
// The worker's table of folders and message records. Ids are never reused:
// message ids count up from 0, folder ids are "f" and a running number.
import { orderIds, sortByDate } from './search.js';

/** @typedef {import('./reader-interface.js').MessageHeader} MessageHeader */
/** @typedef {import('./reader-interface.js').FolderInfo} FolderInfo */
/** @typedef {import('./reader-interface.js').MailFormat} MailFormat */

/**
 * One opened file. `home` is the folder it was opened into (its own folder,
 * or the shared folder of its label); closing that folder closes the file.
 * @typedef {{format: MailFormat, size: number, home: string, closed: boolean,
 *   reader: import('./reader-interface.js').MailReader | null,
 *   close: () => void}} FileEntry
 */

/** @typedef {{header: MessageHeader, entry: FileEntry, ref: unknown}} MessageRecord */

/**
 * @typedef {{id: string, name: string, format: MailFormat, ready: boolean, fileId?: string,
 *   skipped?: number, depth?: number, label?: string, ids: number[], dateSorted: boolean,
 *   orders: Map<string, number[]>}} Folder
 */

export function createStore() {
  /** @type {Map<string, Folder>} */
  const folders = new Map();
  // Records by id, less the ids cleared before: ids stay unique, the table dense.
  /** @type {Array<MessageRecord | undefined>} */
  let records = [];
  let firstId = 0;
  /** @type {Set<FileEntry>} */
  const entries = new Set();
  let nextFolder = 1;

  /** @param {number} id */
  const header = (id) => /** @type {MessageRecord} */ (records[id - firstId]).header;

  return {
    folders,
    entries,
    /**
     * @param {{name: string, format: MailFormat, ready?: boolean, fileId?: string | 'self',
     *   depth?: number, label?: string}} props
     */
    addFolder(props) {
      const id = `f${nextFolder++}`;
      /** @type {Folder} */
      const folder = { id, name: props.name, format: props.format, ready: props.ready ?? false, ids: [], dateSorted: true, orders: new Map() };
      if (props.fileId !== undefined) folder.fileId = props.fileId === 'self' ? id : props.fileId;
      if (props.depth !== undefined) folder.depth = props.depth;
      if (props.label !== undefined) folder.label = props.label;
      folders.set(id, folder);
      return folder;
    },
    /**
     * Adds a record to the table and to the given folders (its own first).
     * `inDateOrder` inserts it at its place (equal dates after the others);
     * otherwise it is appended and the folder sorted when it becomes ready.
     * @param {Omit<MessageHeader, 'id' | 'folderId'>} fields
     * @param {FileEntry} entry
     * @param {unknown} ref
     * @param {Folder[]} into
     * @param {boolean} inDateOrder
     */
    addRecord(fields, entry, ref, into, inDateOrder) {
      const id = firstId + records.length;
      /** @type {MessageHeader} */
      const row = {
        id,
        folderId: into[0].id,
        from: fields.from,
        fromAddress: fields.fromAddress,
        to: fields.to,
        subject: fields.subject,
        date: fields.date,
        size: fields.size,
        maybeAttachments: fields.maybeAttachments,
      };
      records.push({ header: row, entry, ref });
      for (const folder of into) {
        if (folder.orders.size > 0) folder.orders.clear();
        if (inDateOrder && folder.dateSorted) {
          const date = fields.date;
          let low = 0;
          let high = folder.ids.length;
          while (low < high) {
            const mid = (low + high) >> 1;
            if (header(folder.ids[mid]).date <= date) low = mid + 1;
            else high = mid;
          }
          folder.ids.splice(low, 0, id);
        } else {
          folder.ids.push(id);
          if (folder.ids.length > 1 && header(folder.ids[folder.ids.length - 2]).date > fields.date) folder.dateSorted = false;
        }
      }
      return id;
    },
    /** @param {Folder} folder */
    markReady(folder) {
      if (!folder.dateSorted) sortByDate(folder.ids, header);
      folder.dateSorted = true;
      folder.ready = true;
      folder.orders.clear();
    },
    /** @param {number} id */
    record(id) {
      return Number.isSafeInteger(id) && id >= firstId ? records[id - firstId] : undefined;
    },
    header,
    /**
     * A folder's ids in a list order, cached until the folder changes.
     * @param {Folder} folder
     * @param {string} sort
     * @param {string} locale
     */
    orderedIds(folder, sort, locale) {
      const key = `${sort}\u0000${locale}`;
      let ids = folder.orders.get(key);
      if (!ids) {
        const byDate = folder.dateSorted ? folder.ids : sortByDate(folder.ids.slice(), header);
        ids = orderIds(byDate, header, sort, locale);
        folder.orders.set(key, ids);
      }
      return ids;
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
        for (const messageId of folder.ids) {
          if (records[messageId - firstId] !== undefined) {
            records[messageId - firstId] = undefined;
            removed.push(messageId);
          }
        }
        folders.delete(id);
      }
      for (const entry of [...entries]) {
        if (folderIds.has(entry.home)) {
          entries.delete(entry);
          entry.closed = true;
          entry.close();
        }
      }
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
      firstId += records.length;
      records = [];
    },
  };
}
