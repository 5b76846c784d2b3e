// @ts-check
// The mail reader for Outlook for Mac exports (.olm): a ZIP in which every
// message is an XML file below "com.microsoft.__Messages/" of its account,
// attachments and the other item kinds beside them.
import { createWindowedReader } from '../engine/windowed-reader.js';
import { yieldToTasks } from '../engine/task-yield.js';
import { readDirectory, readEntry, readEntryStart } from './zip.js';
import { parseXml } from './xml.js';
import { messageElement, readOlmFields } from './olm-message.js';
import { messageMethods, searchText } from '../outlook/outlook-message.js';

/** @typedef {import('./zip.js').ZipEntry} ZipEntry */
/** @typedef {import('../outlook/outlook-message.js').ExtractedMessage} ExtractedMessage */

/** Largest message file read (256 MiB). */
export const MAX_MESSAGE_BYTES = 268_435_456;
/** How much of an item file is unpacked to find its element count. */
const COUNT_PEEK_BYTES = 4096;
/** How long the scan works before it lets other work run (ms). */
const YIELD_EVERY_MS = 30;

const NOT_ZIP_TEXT = 'This is not an OLM file (it is no ZIP)';
const NOT_OLM_TEXT = 'This ZIP is no archive of Outlook for Mac (it has no folder of messages)';

/** Collator for names: numeric order, case and accents ignored. */
const NAME_ORDER = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** A message file: account root, optional folder path, message_*.xml. */
const MESSAGE_PATH = /^(Local|Accounts\/[^/]+)\/com\.microsoft\.__Messages\/(?:(.+)\/)?message_[^/]*\.xml$/i;
/** The item files of the other kinds. */
const ITEM_FILE = /(Calendar|Contacts|Tasks|Notes)\.xml$/i;

/**
 * True when entry names form an Outlook for Mac export.
 * @param {string[]} names
 */
export function isOlmExport(names) {
  return names.some(
    (name) =>
      name.includes('com.microsoft.__Messages/') ||
      name.includes('com.microsoft.__Attachments/') ||
      (/^(Local|Accounts\/[^/]+)\//.test(name) && ITEM_FILE.test(name)),
  );
}

/**
 * True for item files (Calendar.xml, …) outside the message and attachment folders.
 * @param {ZipEntry} entry
 */
export function isItemFile(entry) {
  return (
    !entry.isDir &&
    ITEM_FILE.test(entry.name) &&
    !entry.name.includes('com.microsoft.__Messages') &&
    !entry.name.includes('com.microsoft.__Attachments')
  );
}

/**
 * @typedef {{key: string, name: string, parent: string | null, children: Map<string, OlmFolder>,
 *   messages: ZipEntry[]}} OlmFolder
 */

/**
 * The folder tree from the message entries: account roots, then the folder
 * path's parts.
 * @param {ZipEntry[]} entries
 */
export function buildTree(entries) {
  /** @type {Map<string, OlmFolder>} */
  const accounts = new Map();
  for (const entry of entries) {
    if (entry.isDir) continue;
    const match = MESSAGE_PATH.exec(entry.name);
    if (!match?.[2] || match[2].includes('com.microsoft.__Attachments')) continue;
    const account = match[1] === 'Local' || /^local$/i.test(match[1]) ? match[1] : match[1].slice('Accounts/'.length);
    const accountKey = `${match[1]}`;
    let folder = accounts.get(accountKey);
    if (!folder) {
      folder = { key: accountKey, name: account, parent: null, children: new Map(), messages: [] };
      accounts.set(accountKey, folder);
    }
    for (const part of match[2].split('/').filter(Boolean)) {
      let next = folder.children.get(part);
      if (!next) {
        next = { key: `${folder.key}/${part}`, name: part, parent: folder.key, children: new Map(), messages: [] };
        folder.children.set(part, next);
      }
      folder = next;
    }
    folder.messages.push(entry);
  }
  return [...accounts.values()].sort((a, b) => NAME_ORDER.compare(a.name, b.name));
}

/**
 * Opens the ZIP and checks that it is an Outlook for Mac export.
 * @param {import('../engine/reader-interface.js').ByteSource} source
 */
export async function openOlmArchive(source) {
  const file = createWindowedReader(source);
  const head = await file.read(0, 4);
  if (head.length < 4 || head[0] !== 0x50 || head[1] !== 0x4b || head[2] !== 3 || head[3] !== 4) throw new Error(NOT_ZIP_TEXT);
  const entries = await readDirectory(file);
  if (!isOlmExport(entries.map((e) => e.name))) throw new Error(NOT_OLM_TEXT);
  /** @type {Map<string, ZipEntry>} */
  const byName = new Map();
  /** @type {Map<string, ZipEntry>} */
  const byNfc = new Map();
  for (const entry of entries) {
    if (entry.isDir) continue;
    byName.set(entry.name, entry);
    byNfc.set(entry.name.normalize('NFC'), entry);
  }
  /** @param {string} name */
  const find = (name) => byName.get(name) ?? byNfc.get(name.normalize('NFC'));
  return { file, entries, find };
}

/**
 * True when a ZIP file is an Outlook for Mac export (format detection of
 * ZIP files whose name does not say so); false for any ZIP it cannot read.
 * @param {import('../engine/reader-interface.js').ByteSource} source
 */
export async function isOlmArchive(source) {
  try {
    await openOlmArchive(source);
    return true;
  } catch {
    return false;
  }
}

/**
 * The number in the first elementCount="N" of an item file's start.
 * @param {Uint8Array} bytes
 */
export function elementCount(bytes) {
  const match = /elementCount\s*=\s*["']?(\d+)/.exec(new TextDecoder().decode(bytes));
  return match ? Number(match[1]) : 0;
}

/**
 * Opens an OLM file.
 * @param {import('../engine/reader-interface.js').ByteSource} source
 * @param {(fraction: number) => void} progress
 */
export async function openOlmReader(source, progress) {
  const archive = await openOlmArchive(source);
  const { file, entries, find } = archive;
  progress(0.05);
  let disposed = false;

  /** @param {ZipEntry} entry */
  const readFields = async (entry) => {
    if (entry.size > MAX_MESSAGE_BYTES) throw new Error('message too large');
    const bytes = await readEntry(file, entry, MAX_MESSAGE_BYTES);
    return readOlmFields(messageElement(parseXml(new TextDecoder().decode(bytes))));
  };

  /**
   * @param {unknown} ref
   * @returns {Promise<ExtractedMessage>}
   */
  const extract = async (ref) => {
    if (disposed) throw new Error('closed');
    const entry = find(String(/** @type {{entry: string}} */ (ref).entry));
    if (!entry) throw new Error('message not found');
    const fields = await readFields(entry);
    /** @type {ExtractedMessage} */
    const message = {
      subject: fields.subject,
      from: fields.from,
      sender: fields.sender,
      to: fields.to,
      cc: fields.cc,
      bcc: fields.bcc,
      date: fields.date,
      messageId: fields.messageId,
      inReplyTo: fields.inReplyTo,
      references: fields.references,
      transportHeaders: '',
      text: fields.text,
      html: fields.html,
      rtfText: '',
      attachments: [],
    };
    if (fields.previewText) message.previewText = fields.previewText;
    const used = new Set();
    for (const attachment of fields.attachments) {
      const found = find(attachment.url);
      if (!found) continue;
      try {
        const data = await readEntry(file, found);
        used.add(found.name);
        /** @type {import('../outlook/outlook-message.js').ExtractedAttachment} */
        const item = { name: attachment.name, mimeType: attachment.contentType, data };
        if (attachment.contentId) item.contentId = attachment.contentId;
        message.attachments.push(item);
      } catch {
        // An attachment that cannot be read is left out.
      }
    }
    const meeting = fields.meetingData ? find(fields.meetingData) : undefined;
    if (meeting && !used.has(meeting.name)) {
      try {
        message.attachments.push({ name: fields.invitationName, mimeType: 'text/calendar', data: await readEntry(file, meeting) });
      } catch {
        // Left out like any other unreadable attachment.
      }
    }
    return message;
  };

  return {
    /**
     * @param {import('../engine/reader-interface.js').ScanCallbacks} callbacks
     * @param {import('../engine/reader-interface.js').ScanOptions} options
     */
    async scan(callbacks, options) {
      const accounts = buildTree(entries);
      let total = 0;
      const countAll = (/** @type {OlmFolder} */ f) => {
        total += f.messages.length;
        f.children.forEach(countAll);
      };
      accounts.forEach(countAll);
      let done = 0;
      let lastYield = Date.now();
      const stop = async () => {
        if (Date.now() - lastYield >= YIELD_EVERY_MS) {
          await yieldToTasks();
          lastYield = Date.now();
        }
        return options.cancelled() || disposed;
      };
      /**
       * @param {OlmFolder} folder
       * @param {string | null} parent
       * @param {number} depth
       * @returns {Promise<boolean>} false when cancelled
       */
      const visit = async (folder, parent, depth) => {
        callbacks.folder({ key: folder.key, name: folder.name, parent, depth });
        for (const entry of folder.messages) {
          if (await stop()) return false;
          let size = entry.size;
          try {
            const fields = await readFields(entry);
            for (const attachment of fields.attachments) size += find(attachment.url)?.size ?? 0;
            /** @type {import('../engine/reader-interface.js').ReaderMessage} */
            const record = {
              folderKey: folder.key,
              subject: fields.subject,
              from: fields.from ? fields.from.name : '',
              fromAddress: fields.from ? fields.from.address : '',
              to: fields.toText,
              date: fields.date,
              size,
              maybeAttachments: fields.attachments.some((a) => find(a.url)),
              ref: { entry: entry.name },
            };
            if (options.wantText) record.text = searchText(fields.text || fields.previewText, fields.html);
            callbacks.message(record);
          } catch {
            callbacks.message({
              folderKey: folder.key,
              subject: '',
              from: '',
              fromAddress: '',
              to: '',
              date: 0,
              size: entry.size,
              maybeAttachments: false,
              ref: { entry: entry.name },
            });
          }
          done++;
          if (done % 32 === 0) callbacks.progress(Math.min(0.99, 0.05 + (0.95 * done) / Math.max(1, total)));
        }
        const subfolders = [...folder.children.values()].sort((a, b) => NAME_ORDER.compare(a.name, b.name));
        for (const sub of subfolders) if (!(await visit(sub, folder.key, depth + 1))) return false;
        return true;
      };
      if (accounts.length > 1) {
        for (const account of accounts) if (!(await visit(account, null, 0))) return;
      } else if (accounts.length === 1) {
        const only = accounts[0];
        const top = [...only.children.values()].sort((a, b) => NAME_ORDER.compare(a.name, b.name));
        for (const folder of top) if (!(await visit(folder, null, 0))) return;
      }
      let skipped = 0;
      for (const entry of entries) {
        if (!isItemFile(entry)) continue;
        if (await stop()) return;
        try {
          skipped += elementCount(await readEntryStart(file, entry, COUNT_PEEK_BYTES));
        } catch {
          // An item file that cannot be read adds nothing.
        }
      }
      if (skipped > 0) callbacks.skipped(skipped);
      callbacks.progress(1);
    },
    ...messageMethods(extract),
    dispose() {
      disposed = true;
    },
  };
}
