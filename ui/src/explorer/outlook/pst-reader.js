// @ts-check
// The mail reader for PST and OST files: folders unwrapped from the store's
// technical containers, one list record per mail item read from a property
// context alone (no bodies), and full extraction of one message when it is
// shown or its source is asked for.
import { PstFile, ROOT_FOLDER_ID } from './pst-file.js';
import { buildPerson, cleanSubject, shortNameList, splitDisplayNames, text } from './persons.js';
import { compressedRtfToString } from './compressed-rtf.js';
import { rtfToText } from './rtf-text.js';
import { decodeHtmlBytes } from './code-pages.js';
import { messageMethods, searchText } from './outlook-message.js';
import { yieldToTasks } from '../engine/task-yield.js';

/** @typedef {import('./outlook-message.js').ExtractedMessage} ExtractedMessage */
/** @typedef {import('./outlook-message.js').ExtractedAttachment} ExtractedAttachment */
/** @typedef {import('./persons.js').Person} Person */
/** @typedef {{getProperty: (key: number) => {value: unknown} | undefined}} PropertyBag */

/** Property tags (MS-OXPROPS). */
export const TAG = Object.freeze({
  MESSAGE_CLASS: 0x001a,
  SUBJECT: 0x0037,
  CLIENT_SUBMIT_TIME: 0x0039,
  SENT_REPRESENTING_NAME: 0x0042,
  SENT_REPRESENTING_ADDRTYPE: 0x0064,
  SENT_REPRESENTING_EMAIL: 0x0065,
  TRANSPORT_HEADERS: 0x007d,
  SENDER_NAME: 0x0c1a,
  SENDER_ADDRTYPE: 0x0c1e,
  SENDER_EMAIL: 0x0c1f,
  RECIPIENT_TYPE: 0x0c15,
  DISPLAY_BCC: 0x0e02,
  DISPLAY_CC: 0x0e03,
  DISPLAY_TO: 0x0e04,
  DELIVERY_TIME: 0x0e06,
  MESSAGE_FLAGS: 0x0e07,
  MESSAGE_SIZE: 0x0e08,
  BODY: 0x1000,
  RTF_COMPRESSED: 0x1009,
  HTML: 0x1013,
  MESSAGE_ID: 0x1035,
  REFERENCES: 0x1039,
  IN_REPLY_TO: 0x1042,
  DISPLAY_NAME: 0x3001,
  ADDRTYPE: 0x3002,
  EMAIL_ADDRESS: 0x3003,
  CREATION_TIME: 0x3007,
  LAST_MODIFICATION_TIME: 0x3008,
  ATTACH_DATA: 0x3701,
  ATTACH_FILENAME: 0x3704,
  ATTACH_METHOD: 0x3705,
  ATTACH_LONG_FILENAME: 0x3707,
  ATTACH_MIME_TAG: 0x370e,
  ATTACH_CONTENT_ID: 0x3712,
  SMTP_ADDRESS: 0x39fe,
  INTERNET_CODEPAGE: 0x3fde,
  MESSAGE_CODEPAGE: 0x3ffd,
  SENDER_SMTP: 0x5d01,
  SENT_REPRESENTING_SMTP: 0x5d02,
});

/** Node id of the IPM subtree ("Top of Personal Folders"). */
const IPM_SUBTREE_ID = 0x8022;
/** Container names whose children stand in their place. */
const WRAPPER_NAMES = new Set(['Root - Mailbox', 'Root - Public', 'IPM_SUBTREE', 'NON_IPM_SUBTREE']);
/** Message classes that are mail. */
const MAIL_CLASS_PREFIXES = [
  'ipm.note',
  'ipm.schedule.meeting',
  'ipm.post',
  'ipm.taskrequest',
  'ipm.recall',
  'ipm.outlook.recall',
  'ipm.sharing',
  'report.',
];
/** Container classes whose content is not mail. */
export const TECHNICAL_CLASS_PREFIXES = [
  'ipf.appointment',
  'ipf.contact',
  'ipf.task',
  'ipf.stickynote',
  'ipf.journal',
  'ipf.configuration',
  'ipf.shortcutfolder',
  'ipf.microsoft',
];
/** Deepest nesting of embedded messages that is extracted. */
const MAX_EMBEDDED_DEPTH = 8;
/** How long the scan works before it lets other work run (ms). */
const YIELD_EVERY_MS = 30;

/** Properties a list record needs. */
const LIST_KEYS = new Set([
  TAG.MESSAGE_CLASS,
  TAG.SUBJECT,
  TAG.CLIENT_SUBMIT_TIME,
  TAG.SENT_REPRESENTING_NAME,
  TAG.SENT_REPRESENTING_ADDRTYPE,
  TAG.SENT_REPRESENTING_EMAIL,
  TAG.SENT_REPRESENTING_SMTP,
  TAG.SENDER_NAME,
  TAG.SENDER_ADDRTYPE,
  TAG.SENDER_EMAIL,
  TAG.SENDER_SMTP,
  TAG.DISPLAY_TO,
  TAG.DISPLAY_CC,
  TAG.DELIVERY_TIME,
  TAG.CREATION_TIME,
  TAG.MESSAGE_SIZE,
  TAG.MESSAGE_FLAGS,
  TAG.DISPLAY_NAME,
]);

/** Properties a list record with its text for search needs. */
const TEXT_KEYS = new Set([...LIST_KEYS, TAG.BODY, TAG.RTF_COMPRESSED, TAG.HTML, TAG.INTERNET_CODEPAGE, TAG.MESSAGE_CODEPAGE]);

/** Collator for folder names: numeric order, case and accents ignored. */
const NAME_ORDER = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/**
 * True for message classes listed as mail.
 * @param {string} messageClass
 */
export function isMailClass(messageClass) {
  const value = messageClass.toLowerCase();
  return value === '' || value === 'ipm' || MAIL_CLASS_PREFIXES.some((prefix) => value.startsWith(prefix));
}

/**
 * True for container classes whose items are not mail.
 * @param {string} containerClass
 */
export function isTechnicalFolder(containerClass) {
  const value = containerClass.toLowerCase();
  return TECHNICAL_CLASS_PREFIXES.some((prefix) => value.startsWith(prefix));
}

/**
 * @param {PropertyBag} item
 * @param {number} key
 */
export function prop(item, key) {
  if (key < 0) return undefined;
  return item.getProperty(key)?.value;
}

/**
 * A time property in ms, 0 when absent.
 * @param {PropertyBag} item
 * @param {number} key
 */
export function timeProp(item, key) {
  const value = prop(item, key);
  return value instanceof Date && Number.isFinite(value.getTime()) ? value.getTime() : 0;
}

/**
 * A number property (32-bit or Long), 0 when absent.
 * @param {PropertyBag} item
 * @param {number} key
 */
export function numberProp(item, key) {
  const value = /** @type {any} */ (prop(item, key));
  if (typeof value === 'number') return value;
  if (value && typeof value.toNumber === 'function') return value.toNumber();
  return 0;
}

/**
 * Bytes of a binary property, or null.
 * @param {PropertyBag} item
 * @param {number} key
 */
export function bytesProp(item, key) {
  const value = prop(item, key);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (value instanceof Uint8Array) return value;
  return null;
}

/** @param {PropertyBag} item */
export function sentRepresenting(item) {
  return buildPerson(
    prop(item, TAG.SENT_REPRESENTING_NAME),
    prop(item, TAG.SENT_REPRESENTING_ADDRTYPE),
    prop(item, TAG.SENT_REPRESENTING_EMAIL),
    prop(item, TAG.SENT_REPRESENTING_SMTP),
  );
}

/** @param {PropertyBag} item */
export function senderPerson(item) {
  return buildPerson(
    prop(item, TAG.SENDER_NAME),
    prop(item, TAG.SENDER_ADDRTYPE),
    prop(item, TAG.SENDER_EMAIL),
    prop(item, TAG.SENDER_SMTP),
  );
}

/**
 * The bodies of an item: plain text, compressed RTF as RTF text, and HTML
 * (bytes decoded by their code page).
 * @param {PropertyBag} item
 */
export function itemBodies(item) {
  const textBody = text(prop(item, TAG.BODY));
  const rtf = compressedRtfToString(bytesProp(item, TAG.RTF_COMPRESSED));
  const htmlValue = prop(item, TAG.HTML);
  let html = '';
  if (typeof htmlValue === 'string') html = htmlValue;
  else {
    const bytes = bytesProp(item, TAG.HTML);
    if (bytes) html = decodeHtmlBytes(bytes, numberProp(item, TAG.INTERNET_CODEPAGE), numberProp(item, TAG.MESSAGE_CODEPAGE));
  }
  return { text: textBody, rtf, html };
}

/**
 * The list record of an item.
 * @param {PropertyBag} item
 */
export function listRecord(item) {
  const from = sentRepresenting(item) ?? senderPerson(item);
  let names = splitDisplayNames(prop(item, TAG.DISPLAY_TO));
  if (names.length === 0) names = splitDisplayNames(prop(item, TAG.DISPLAY_CC));
  return {
    subject: cleanSubject(prop(item, TAG.SUBJECT)),
    from: from ? from.name : '',
    fromAddress: from ? from.address : '',
    to: shortNameList(names),
    date: timeProp(item, TAG.CLIENT_SUBMIT_TIME) || timeProp(item, TAG.DELIVERY_TIME) || timeProp(item, TAG.CREATION_TIME),
    size: numberProp(item, TAG.MESSAGE_SIZE),
    maybeAttachments: (numberProp(item, TAG.MESSAGE_FLAGS) & 0x10) !== 0,
  };
}

/**
 * Extracts a message with its recipients, bodies and attachments; embedded
 * messages to a depth of eight.
 * @param {import('@hiraokahypertools/pst-extractor').IPSTMessage} item
 * @param {number} [depth]
 * @returns {Promise<ExtractedMessage>}
 */
export async function extractMessage(item, depth = 0) {
  const from = sentRepresenting(item);
  const sender = senderPerson(item);
  /** @type {ExtractedMessage} */
  const message = {
    subject: cleanSubject(prop(item, TAG.SUBJECT)),
    from: from ?? sender,
    sender: from && sender && (from.name !== sender.name || from.address !== sender.address) ? sender : null,
    to: [],
    cc: [],
    bcc: [],
    date: timeProp(item, TAG.CLIENT_SUBMIT_TIME) || timeProp(item, TAG.DELIVERY_TIME) || timeProp(item, TAG.CREATION_TIME),
    messageId: text(prop(item, TAG.MESSAGE_ID)).trim(),
    inReplyTo: text(prop(item, TAG.IN_REPLY_TO)).trim(),
    references: text(prop(item, TAG.REFERENCES)).trim(),
    transportHeaders: text(prop(item, TAG.TRANSPORT_HEADERS)),
    text: '',
    html: '',
    rtfText: '',
    attachments: [],
  };
  let recipients = [];
  try {
    recipients = await item.getRecipients();
  } catch {
    recipients = [];
  }
  for (const recipient of recipients) {
    const person = buildPerson(
      prop(recipient, TAG.DISPLAY_NAME),
      prop(recipient, TAG.ADDRTYPE),
      prop(recipient, TAG.EMAIL_ADDRESS),
      prop(recipient, TAG.SMTP_ADDRESS),
    );
    if (!person) continue;
    const type = numberProp(recipient, TAG.RECIPIENT_TYPE);
    (type === 2 ? message.cc : type === 3 ? message.bcc : message.to).push(person);
  }
  if (message.to.length + message.cc.length + message.bcc.length === 0) {
    message.to = splitDisplayNames(prop(item, TAG.DISPLAY_TO)).map((name) => ({ name, address: '' }));
    message.cc = splitDisplayNames(prop(item, TAG.DISPLAY_CC)).map((name) => ({ name, address: '' }));
  }
  const bodies = itemBodies(item);
  message.text = bodies.text;
  message.html = bodies.html;
  if (!message.text.trim() && !message.html.trim() && bodies.rtf) message.rtfText = rtfToText(bodies.rtf);
  let attachments = [];
  try {
    attachments = await item.getAttachments();
  } catch {
    attachments = [];
  }
  for (const attachment of attachments) {
    try {
      const name =
        text(prop(attachment, TAG.ATTACH_LONG_FILENAME)) ||
        text(prop(attachment, TAG.ATTACH_FILENAME)) ||
        text(prop(attachment, TAG.DISPLAY_NAME));
      if (numberProp(attachment, TAG.ATTACH_METHOD) === 5) {
        if (depth >= MAX_EMBEDDED_DEPTH) continue;
        const embedded = await attachment.getEmbeddedPSTMessage();
        if (!embedded) continue;
        message.attachments.push({ name, mimeType: 'message/rfc822', message: await extractMessage(embedded, depth + 1) });
        continue;
      }
      const data = bytesProp(attachment, TAG.ATTACH_DATA);
      /** @type {ExtractedAttachment} */
      const entry = { name, mimeType: text(prop(attachment, TAG.ATTACH_MIME_TAG)), data: data ?? new Uint8Array(0) };
      const contentId = text(prop(attachment, TAG.ATTACH_CONTENT_ID)).replace(/^<|>$/g, '').trim();
      if (contentId) entry.contentId = contentId;
      message.attachments.push(entry);
    } catch {
      // An attachment that cannot be read is left out; the message still shows.
    }
  }
  return message;
}

/**
 * @typedef {{key: string, name: string, parent: string | null, depth: number, containerClass: string,
 *   estimate: number, id: number}} WalkedFolder
 */

/**
 * Folder name as shown; an empty name as a dash.
 * @param {string} name
 */
function shownName(name) {
  return name.trim() === '' ? '\u2013' : name;
}

/**
 * Walks the folders depth first, siblings by name, with the root's technical
 * containers replaced by their children.
 * @param {PstFile} file
 * @param {(found: number) => void} [onFolder]
 * @returns {Promise<WalkedFolder[]>}
 */
export async function walkFolders(file, onFolder = () => {}) {
  const held = await file.readAheadFolders();
  try {
    return await walkFolderTree(file, onFolder);
  } finally {
    file.release(held);
  }
}

/**
 * @param {PstFile} file
 * @param {(found: number) => void} onFolder
 * @returns {Promise<WalkedFolder[]>}
 */
async function walkFolderTree(file, onFolder) {
  /** @type {WalkedFolder[]} */
  const out = [];
  const seen = new Set([ROOT_FOLDER_ID]);
  /**
   * @param {import('./pst-file.js').FolderNode[]} children
   * @param {boolean} atRoot
   * @returns {Promise<import('./pst-file.js').FolderNode[]>}
   */
  const unwrap = async (children, atRoot) => {
    /** @type {import('./pst-file.js').FolderNode[]} */
    const result = [];
    for (const child of children) {
      if (seen.has(child.id)) continue;
      if (WRAPPER_NAMES.has(child.name) || (atRoot && child.id === IPM_SUBTREE_ID)) {
        seen.add(child.id);
        result.push(...(await unwrap(await file.childFolders(child.id), false)));
      } else {
        result.push(child);
      }
    }
    return result;
  };
  /**
   * @param {import('./pst-file.js').FolderNode[]} children
   * @param {string | null} parent
   * @param {number} depth
   */
  const visit = async (children, parent, depth) => {
    const sorted = [...children].sort((a, b) => NAME_ORDER.compare(a.name, b.name));
    for (const folder of sorted) {
      if (seen.has(folder.id)) continue;
      seen.add(folder.id);
      const key = String(folder.id);
      out.push({
        key,
        name: shownName(folder.name),
        parent,
        depth,
        containerClass: folder.containerClass,
        estimate: folder.contentCount,
        id: folder.id,
      });
      onFolder(out.length);
      await visit(await unwrap(await file.childFolders(folder.id), false), key, depth + 1);
    }
  };
  await visit(await unwrap(await file.childFolders(ROOT_FOLDER_ID), true), null, 0);
  return out;
}

/**
 * The list record of an item, null when it is not mail. An item that cannot
 * be read gets a record with what could be read of its name.
 * @param {PstFile} pst
 * @param {number} id
 * @param {string} folderKey
 * @param {boolean} wantText
 */
async function readRecord(pst, id, folderKey, wantText) {
  let item = null;
  try {
    item =
      (await pst.listProperties(id, wantText ? TEXT_KEYS : LIST_KEYS)) ??
      (wantText ? await pst.item(id) : await pst.leanItem(id, LIST_KEYS));
  } catch {
    item = null;
  }
  if (item && !isMailClass(text(prop(item, TAG.MESSAGE_CLASS)))) return null;
  try {
    if (!item) throw new Error('unreadable');
    const record = { folderKey, ...listRecord(item), ref: { node: id } };
    if (wantText) {
      const bodies = itemBodies(item);
      /** @type {any} */ (record).text = searchText(bodies.text || (!bodies.html && bodies.rtf ? rtfToText(bodies.rtf) : ''), bodies.html);
    }
    return record;
  } catch {
    return {
      folderKey,
      subject: cleanSubject(item ? text(prop(item, TAG.DISPLAY_NAME)) || text(prop(item, TAG.SUBJECT)) : '').trim(),
      from: '',
      fromAddress: '',
      to: '',
      date: 0,
      size: 0,
      maybeAttachments: false,
      ref: { node: id },
    };
  }
}

/**
 * Reports the folders of a file, then its items folder by folder: mail as
 * records, the rest counted as skipped.
 * @param {PstFile} pst
 * @param {WalkedFolder[]} walked
 * @param {{folder: (f: {key: string, name: string, parent: string | null, depth: number}) => void,
 *   message: (m: object) => void, skipped: (count: number) => void, progress: (fraction: number) => void}} callbacks
 * @param {{cancelled: () => boolean, wantText: boolean}} options
 */
async function listFile(pst, walked, callbacks, options) {
  let lastYield = Date.now();
  const pause = async () => {
    if (Date.now() - lastYield >= YIELD_EVERY_MS) {
      await yieldToTasks();
      lastYield = Date.now();
    }
    return options.cancelled();
  };
  callbacks.progress(0.12);
  // The whole folder tree first, so that the page can show it at once.
  for (const folder of walked) callbacks.folder({ key: folder.key, name: folder.name, parent: folder.parent, depth: folder.depth });
  /** @type {Array<{folder: WalkedFolder, ids: readonly number[]}>} */
  const plan = [];
  for (const folder of walked) {
    if (isTechnicalFolder(folder.containerClass)) callbacks.skipped(folder.estimate);
    else plan.push({ folder, ids: pst.itemIds(folder.id) });
  }
  const total = Math.max(
    1,
    plan.reduce((sum, { folder }) => sum + folder.estimate, 0),
  );
  let done = 0;
  const ahead = pst.readAheadItems(
    plan.flatMap((entry) => entry.ids),
    options.wantText,
  );
  try {
    let index = 0;
    for (const { folder, ids } of plan) {
      const share = ids.length > 0 ? Math.max(folder.estimate, 0) / ids.length : 0;
      for (const id of ids) {
        if (await pause()) return;
        await ahead.reach(index++);
        done += share;
        callbacks.progress(Math.min(0.99, 0.12 + (0.88 * done) / total));
        const record = await readRecord(pst, id, folder.key, options.wantText);
        if (record) callbacks.message(record);
        else callbacks.skipped(1);
      }
    }
  } finally {
    ahead.close();
  }
  callbacks.progress(1);
}

/**
 * Opens a PST or OST file.
 * @param {import('../engine/reader-interface.js').ByteSource} file
 * @param {(fraction: number) => void} progress
 */
export async function openPstReader(file, progress) {
  const pst = await PstFile.open(file, (fraction) => progress(0.08 * fraction));
  progress(0.08);
  /** @type {Promise<WalkedFolder[]> | null} */
  let folders = null;
  let disposed = false;

  /** @param {unknown} ref */
  const extract = async (ref) => {
    if (disposed) throw new Error('closed');
    const nodeId = Number(/** @type {{node: number}} */ (ref).node);
    return extractMessage(await pst.item(nodeId));
  };

  return {
    /**
     * @param {{folder: (f: {key: string, name: string, parent: string | null, depth: number}) => void,
     *   message: (m: object) => void, skipped: (count: number) => void, progress: (fraction: number) => void}} callbacks
     * @param {{cancelled: () => boolean, wantText: boolean}} options
     */
    async scan(callbacks, options) {
      folders ??= walkFolders(pst, (found) => callbacks.progress(Math.min(0.12, 0.08 + 0.04 * (1 - 1 / (1 + found / 20)))));
      try {
        await listFile(pst, await folders, callbacks, { wantText: options.wantText, cancelled: () => options.cancelled() || disposed });
      } finally {
        pst.endListing();
      }
    },
    ...messageMethods(extract),
    dispose() {
      disposed = true;
      pst.endListing();
    },
    /** The opened file, for the extraction of other item kinds. */
    file: pst,
  };
}
