// @ts-check
// MSG files: one Outlook message in a compound file (MS-CFB, MS-OXMSG). The
// MSG library decodes the properties; this module checks the container
// first (see msg-compound.js), maps the library's fields to an extracted
// Outlook message, and hands that to the message assembly the Outlook
// readers share. Only this file knows the library, so it can be replaced.
import * as msgLibrary from '@kenjiuno/msgreader';
import { checkCompoundFile } from './msg-compound.js';
import { cutSource } from '../engine/mime-message.js';
import { decodeHtmlBytes } from '../outlook/code-pages.js';
import { compressedRtfToString } from '../outlook/compressed-rtf.js';
import { rtfToText } from '../outlook/rtf-text.js';
import { assembleSource, toLoadedMessage } from '../outlook/outlook-message.js';
import { buildPerson } from '../outlook/persons.js';

/** @typedef {import('../outlook/outlook-message.js').ExtractedMessage} ExtractedMessage */
/** @typedef {import('../engine/reader-interface.js').Person} Person */

// A CommonJS module with a default export: bundlers hand out the class,
// Node's loader the module object that holds it.
/** @type {typeof import('@kenjiuno/msgreader').default} */
const MsgReader = /** @type {any} */ (msgLibrary).default?.default ?? /** @type {any} */ (msgLibrary).default;

/** @param {unknown} value */
const str = (value) => (typeof value === 'string' ? value : '');
/** @param {string} value */
const isBlank = (value) => value.trim() === '';

/** @param {string | undefined} value */
function timeOf(value) {
  const time = value ? Date.parse(value) : NaN;
  return Number.isFinite(time) && time > 0 ? time : 0;
}

/**
 * Reads an MSG file's bytes into an extracted Outlook message. Throws on a
 * damaged container or when the library reports an error.
 * @param {Uint8Array} bytes
 * @returns {ExtractedMessage}
 */
export function extractMsg(bytes) {
  checkCompoundFile(bytes);
  const buffer = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
  const reader = new MsgReader(/** @type {ArrayBuffer} */ (buffer));
  const data = reader.getFileData();
  if (data.error) throw new Error(data.error);

  // Exchange-internal addresses (type "EX", an X.500 path) are no e-mail
  // addresses: without an SMTP address the person keeps only the name.
  const from = buildPerson(data.senderName, data.senderAddressType, data.senderEmail, data.senderSmtpAddress);
  /** @type {Person[]} */
  const to = [];
  /** @type {Person[]} */
  const cc = [];
  /** @type {Person[]} */
  const bcc = [];
  for (const recipient of data.recipients ?? []) {
    const person = buildPerson(recipient.name, recipient.addressType, recipient.email, recipient.smtpAddress);
    if (!person) continue;
    const type = recipient.recipType ?? 'to';
    (type === 'cc' ? cc : type === 'bcc' ? bcc : to).push(person);
  }

  let html = str(data.bodyHtml);
  if (!html && data.html instanceof Uint8Array && data.html.length > 0) {
    // The stored HTML is in the message's code page, not necessarily UTF-8.
    html = decodeHtmlBytes(data.html, data.internetCodepage, data.messageCodepage);
  }
  const text = str(data.body);
  let rtfText = '';
  if (isBlank(html) && isBlank(text) && data.compressedRtf instanceof Uint8Array) {
    rtfText = rtfToText(compressedRtfToString(data.compressedRtf));
  }

  /** @type {ExtractedMessage['attachments']} */
  const attachments = [];
  for (const [index, listed] of (data.attachments ?? []).entries()) {
    try {
      const file = reader.getAttachment(listed);
      attachments.push({
        name: str(file.fileName) || str(listed.fileName) || str(listed.fileNameShort) || `attachment-${index + 1}`,
        mimeType: str(listed.attachMimeTag) || 'application/octet-stream',
        ...(listed.pidContentId ? { contentId: listed.pidContentId } : {}),
        data: file.content,
      });
    } catch {
      // An attachment that does not decode is left out.
    }
  }

  return {
    subject: str(data.subject),
    from,
    sender: null,
    to,
    cc,
    bcc: [],
    date: timeOf(data.clientSubmitTime) || timeOf(data.messageDeliveryTime) || timeOf(data.creationTime),
    messageId: '',
    inReplyTo: '',
    references: '',
    transportHeaders: '',
    text,
    html,
    rtfText,
    attachments,
  };
}

/**
 * The list fields of an extracted message.
 * @param {ExtractedMessage} message
 * @param {number} size
 */
export function msgListFields(message, size) {
  const first = message.to[0];
  const shown = first ? first.name || first.address : '';
  return {
    from: message.from ? message.from.name || message.from.address : '',
    fromAddress: message.from?.address ?? '',
    to: message.to.length > 1 ? `${shown} +${message.to.length - 1}` : shown,
    subject: message.subject,
    date: message.date,
    size,
    maybeAttachments: message.attachments.length > 0,
  };
}

/**
 * Opens an MSG file as a mail reader with a single message. The file is
 * read again for each load, so nothing of it stays in memory.
 * @type {import('../engine/reader-interface.js').OpenReader}
 */
export async function openMsg(file) {
  const extract = async () => extractMsg(await file.read(0, file.size));
  return {
    async scan(callbacks, options) {
      const message = await extract();
      if (options.cancelled()) return;
      callbacks.message({ folderKey: null, ...msgListFields(message, file.size), ref: null });
      callbacks.progress(1);
    },
    async load(_ref, header) {
      return toLoadedMessage(await extract(), header);
    },
    async raw(_ref, _header, maxBytes) {
      const whole = assembleSource(await extract(), Number.MAX_SAFE_INTEGER);
      return { ...cutSource(whole.bytes, maxBytes), generated: true };
    },
    dispose() {},
  };
}
