// @ts-check
// What the PST, OST and OLM readers share once a message's fields are out of
// the file: the message the reading pane shows, and a MIME message (RFC 5322,
// RFC 2045-2049) assembled from the fields for the source view, since these
// files keep no original bytes.

/** @typedef {import('./persons.js').Person} Person */

/**
 * @typedef {{name: string, mimeType: string, contentId?: string, data: Uint8Array}
 *   | {name: string, mimeType: 'message/rfc822', message: ExtractedMessage}} ExtractedAttachment
 */

/**
 * A message as read out of an Outlook file.
 * @typedef {{subject: string, from: Person | null, sender: Person | null, to: Person[], cc: Person[],
 *   bcc: Person[], date: number, messageId: string, inReplyTo: string, references: string,
 *   transportHeaders: string, text: string, html: string, rtfText: string, previewText?: string,
 *   attachments: ExtractedAttachment[]}} ExtractedMessage
 */

/**
 * @typedef {{id: number, folderId: string, from: string, fromAddress: string, to: string,
 *   subject: string, date: number, size: number, maybeAttachments: boolean}} MessageHeader
 */

/**
 * @typedef {{name: string, mimeType: string, size: number, contentId?: string, inline: boolean,
 *   data: Uint8Array}} LoadedAttachment
 */

/**
 * @typedef {{header: MessageHeader, fromList: Person[], toList: Person[], ccList: Person[],
 *   bodyNote?: 'rtf' | 'preview', html?: string, text?: string, attachments: LoadedAttachment[]}} LoadedMessage
 */

/** Local part and domain of the address written for a person without one (RFC 6761 reserves .invalid). */
export const PLACEHOLDER_ADDRESS = 'unknown@unknown.invalid';

/** Longest file name made from a subject. */
const SUBJECT_NAME_LIMIT = 100;

/** Image types that give a nameless attachment its extension. */
const IMAGE_EXTENSIONS = new Map([
  ['image/png', '.png'],
  ['image/jpeg', '.jpg'],
  ['image/jpg', '.jpg'],
  ['image/gif', '.gif'],
  ['image/bmp', '.bmp'],
  ['image/tiff', '.tif'],
]);

/** Types guessed from a file extension when none was declared. */
const EXTENSION_TYPES = new Map([
  ['pdf', 'application/pdf'],
  ['doc', 'application/msword'],
  ['dot', 'application/msword'],
  ['docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
  ['xls', 'application/vnd.ms-excel'],
  ['xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
  ['ppt', 'application/vnd.ms-powerpoint'],
  ['pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
  ['txt', 'text/plain'],
  ['csv', 'text/csv'],
  ['htm', 'text/html'],
  ['html', 'text/html'],
  ['ics', 'text/calendar'],
  ['vcf', 'text/vcard'],
  ['eml', 'message/rfc822'],
  ['png', 'image/png'],
  ['jpg', 'image/jpeg'],
  ['jpeg', 'image/jpeg'],
  ['gif', 'image/gif'],
  ['bmp', 'image/bmp'],
  ['tif', 'image/tiff'],
  ['tiff', 'image/tiff'],
  ['svg', 'image/svg+xml'],
  ['webp', 'image/webp'],
]);

/** Header names the writer produces itself and so drops from stored headers. */
const OWN_HEADERS = /^(content-[^:]*|mime-version|from|sender|to|cc|bcc|subject|date|message-id|in-reply-to|references|x-quillbox-[^:]*)$/i;

const encoder = new TextEncoder();

/**
 * A subject made safe as a file name.
 * @param {string} subject
 */
export function subjectFileName(subject) {
  return (
    subject
      // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are no part of a file name
      .replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_')
      .trim()
      .slice(0, SUBJECT_NAME_LIMIT)
  );
}

/**
 * The declared type when it has the form type/subtype, else one guessed from
 * the name's extension, else application/octet-stream.
 * @param {string} declared
 * @param {string} name
 */
export function attachmentType(declared, name) {
  const type = declared.trim().toLowerCase();
  if (/^[a-z0-9!#$&^_.+-]+\/[a-z0-9!#$&^_.+-]+$/.test(type)) return type;
  const dot = name.lastIndexOf('.');
  return (dot >= 0 && EXTENSION_TYPES.get(name.slice(dot + 1).toLowerCase())) || 'application/octet-stream';
}

/**
 * Names attachments that have none: embedded messages after their subject,
 * others "attachment-N" with an image extension where the type says so.
 * @param {ExtractedAttachment} attachment
 * @param {number} index 0-based position
 */
export function attachmentName(attachment, index) {
  const name = attachment.name.trim();
  if ('message' in attachment) {
    const base = name || subjectFileName(attachment.message.subject) || 'message';
    return /\.eml$/i.test(base) ? base : `${base}.eml`;
  }
  if (name) return name;
  return `attachment-${index + 1}${IMAGE_EXTENSIONS.get(attachment.mimeType.trim().toLowerCase()) ?? ''}`;
}

/** @param {string} value */
const isBlank = (value) => !value || value.trim() === '';

/**
 * A person for the lists: the name cleared when it only repeats the address.
 * @param {Person} person
 */
function listPerson(person) {
  return { name: person.name === person.address ? '' : person.name, address: person.address };
}

/**
 * The message the reading pane shows.
 * @param {ExtractedMessage} message
 * @param {MessageHeader} header
 * @returns {LoadedMessage}
 */
export function toLoadedMessage(message, header) {
  /** @type {LoadedMessage} */
  const loaded = { header: { ...header }, fromList: [], toList: [], ccList: [], attachments: [] };
  if (!isBlank(message.html)) {
    loaded.html = message.html;
    if (!isBlank(message.text)) loaded.text = message.text;
  } else if (!isBlank(message.text)) {
    loaded.text = message.text;
  } else if (!isBlank(message.rtfText)) {
    loaded.text = message.rtfText;
    loaded.bodyNote = 'rtf';
  } else if (message.previewText && !isBlank(message.previewText)) {
    loaded.text = message.previewText;
    loaded.bodyNote = 'preview';
  }
  const htmlLower = (message.html || '').toLowerCase();
  message.attachments.forEach((attachment, index) => {
    const name = attachmentName(attachment, index);
    if ('message' in attachment) {
      const data = assembleSource(attachment.message, Number.MAX_SAFE_INTEGER, 1).bytes;
      loaded.attachments.push({ name, mimeType: 'message/rfc822', size: data.length, inline: false, data });
      return;
    }
    const contentId = (attachment.contentId ?? '').replace(/^<|>$/g, '').trim();
    /** @type {LoadedAttachment} */
    const item = {
      name,
      mimeType: attachmentType(attachment.mimeType, name),
      size: attachment.data.length,
      inline: contentId !== '' && htmlLower.includes(`cid:${contentId.toLowerCase()}`),
      data: attachment.data,
    };
    if (contentId) item.contentId = contentId;
    loaded.attachments.push(item);
  });
  if (message.from) loaded.fromList.push(listPerson(message.from));
  loaded.toList = message.to.map(listPerson);
  loaded.ccList = message.cc.map(listPerson);
  const h = loaded.header;
  if (!h.from && message.from) h.from = message.from.name || message.from.address;
  if (!h.fromAddress && message.from) h.fromAddress = message.from.address;
  if (!h.subject) h.subject = message.subject;
  if (!h.date) h.date = message.date;
  if (!h.maybeAttachments) h.maybeAttachments = message.attachments.length > 0;
  return loaded;
}

/**
 * Text for full-text search: the plain body, else the HTML body's text.
 * @param {string} text
 * @param {string} html
 */
export function searchText(text, html) {
  let value = text;
  if (isBlank(value) && html) {
    value = html
      .replace(/<(style|script)\b[\s\S]*?<\/\1\s*>/gi, ' ')
      .replace(/<[^>]*>/g, ' ')
      .replace(/&(nbsp|amp|lt|gt|[a-z0-9#]+);/gi, (_, name) => ({ nbsp: ' ', amp: '&', lt: '<', gt: '>' })[name.toLowerCase()] ?? ' ');
  }
  return (value || '').replace(/\s+/g, ' ').trim().slice(0, 20000);
}

// ---- assembled source ----

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/**
 * An RFC 5322 date in UTC.
 * @param {number} ms
 */
export function rfc5322Date(ms) {
  const d = new Date(ms);
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${WEEKDAYS[d.getUTCDay()]}, ${two(d.getUTCDate())} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} +0000`;
}

/** @param {Uint8Array} bytes */
function base64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/**
 * RFC 2047 "B" encoded words for a text with non-ASCII characters, each word
 * holding whole characters.
 * @param {string} value
 */
export function encodedWords(value) {
  // eslint-disable-next-line no-control-regex
  if (/^[\x20-\x7e]*$/.test(value)) return value;
  const words = [];
  let chunk = '';
  for (const ch of value) {
    if (encoder.encode(chunk + ch).length > 45) {
      words.push(chunk);
      chunk = '';
    }
    chunk += ch;
  }
  if (chunk) words.push(chunk);
  return words.map((word) => `=?UTF-8?B?${base64(encoder.encode(word))}?=`).join(' ');
}

/**
 * One person as an address for a header.
 * @param {Person} person
 */
export function formatAddress(person) {
  const address = person.address || PLACEHOLDER_ADDRESS;
  const name = person.name === person.address ? '' : person.name.replace(/[\r\n]+/g, ' ').trim();
  if (!name) return `<${address}>`;
  // eslint-disable-next-line no-control-regex
  if (!/^[\x20-\x7e]*$/.test(name)) return `${encodedWords(name)} <${address}>`;
  if (/[()<>[\]:;\\,.@"]/.test(name)) return `"${name.replace(/(["\\])/g, '\\$1')}" <${address}>`;
  return `${name} <${address}>`;
}

/**
 * Folds a header line at spaces so that lines stay below 76 characters where
 * the text allows it (RFC 5322 section 2.2.3).
 * @param {string} line
 */
function fold(line) {
  if (line.length < 76) return line;
  const out = [];
  let rest = line;
  while (rest.length >= 76) {
    const cut = rest.lastIndexOf(' ', 75);
    if (cut <= 0) break;
    out.push(rest.slice(0, cut));
    rest = rest.slice(cut);
  }
  out.push(rest);
  return out.join('\r\n');
}

/**
 * The stored transport headers that can be reused, or [] when they do not look
 * sound (every line a header, a Received or Message-ID line, dated Received
 * lines, at most one Date).
 * @param {string} stored
 */
export function soundTransportHeaders(stored) {
  if (!stored) return [];
  const lines = stored
    .replace(/\r\n?/g, '\n')
    .replace(/\n[ \t]+/g, ' ')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('Microsoft Mail Internet Headers Version'));
  if (lines.length === 0) return [];
  if (!lines.every((line) => /^[!-9;-~]+:/.test(line))) return [];
  const name = (/** @type {string} */ line) => line.slice(0, line.indexOf(':')).toLowerCase();
  if (!lines.some((line) => name(line) === 'received' || name(line) === 'message-id')) return [];
  if (lines.some((line) => name(line) === 'received' && !/;\s*\S/.test(line))) return [];
  if (lines.filter((line) => name(line) === 'date').length > 1) return [];
  return (
    lines
      .filter((line) => !OWN_HEADERS.test(name(line)))
      // biome-ignore lint/suspicious/noControlCharactersInRegex: every byte beyond US-ASCII is replaced
      .map((line) => fold(line.replace(/[^\x00-\x7f]/g, '?')))
  );
}

/**
 * A message identifier in angle brackets, or '' when it holds no at sign.
 * @param {string} id
 */
function bracketId(id) {
  const value = id.trim();
  if (!value.includes('@')) return '';
  return value.startsWith('<') ? value : `<${value}>`;
}

/**
 * A MIME parameter: quoted (with the unsafe characters replaced) and, when it
 * holds non-ASCII characters, also as an RFC 2047 word and in RFC 2231 form.
 * @param {string} key
 * @param {string} value
 */
function parameter(key, value) {
  const clean = value.replace(/["\\\r\n]/g, '_');
  // eslint-disable-next-line no-control-regex
  if (/^[\x20-\x7e]*$/.test(clean)) return `; ${key}="${clean}"`;
  const extended = encodeURIComponent(clean).replace(/['()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return `;\r\n ${key}="${encodedWords(clean)}";\r\n ${key}*=UTF-8''${extended}`;
}

/**
 * Quoted-printable (RFC 2045 section 6.7) of UTF-8 text, lines ending in CR LF.
 * @param {string} value
 */
export function quotedPrintable(value) {
  const out = [];
  for (const line of value.replace(/\r\n?/g, '\n').split('\n')) {
    const bytes = encoder.encode(line);
    let current = '';
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      const last = i === bytes.length - 1;
      let piece;
      if ((b >= 33 && b <= 126 && b !== 61) || ((b === 32 || b === 9) && !last)) piece = String.fromCharCode(b);
      else piece = `=${b.toString(16).toUpperCase().padStart(2, '0')}`;
      if (current.length + piece.length > 75) {
        out.push(`${current}=`);
        current = '';
      }
      current += piece;
    }
    out.push(current);
  }
  return out.join('\r\n');
}

/**
 * @param {string} subtype
 * @param {number} depth
 * @param {string[]} parts
 */
function multipart(subtype, depth, parts) {
  const boundary = `=_quillbox_${depth}_${subtype}`;
  return `Content-Type: multipart/${subtype}; boundary="${boundary}"\r\n\r\n${parts.map((part) => `--${boundary}\r\n${part}\r\n`).join('')}--${boundary}--`;
}

/**
 * @param {string} type
 * @param {string} value
 */
function textPart(type, value) {
  return `Content-Type: ${type}; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n${quotedPrintable(value)}`;
}

/**
 * @param {LoadedAttachment} attachment
 */
function attachmentPart(attachment) {
  const type = attachment.mimeType.replace(/[^A-Za-z0-9_.+\-/]/g, '') || 'application/octet-stream';
  let head = `Content-Type: ${type}${parameter('name', attachment.name)}\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: ${attachment.inline ? 'inline' : 'attachment'}${parameter('filename', attachment.name)}\r\n`;
  if (attachment.contentId) head += `Content-ID: <${attachment.contentId.replace(/[<>\r\n]/g, '')}>\r\n`;
  const encoded = base64(attachment.data).replace(/.{76}(?=.)/g, '$&\r\n');
  return `${head}\r\n${encoded}`;
}

/**
 * The MIME text of a message at a nesting depth (0 at the top).
 * @param {ExtractedMessage} message
 * @param {number} depth
 */
function assembleText(message, depth) {
  const loaded = toLoadedMessage(message, {
    id: 0,
    folderId: '',
    from: '',
    fromAddress: '',
    to: '',
    subject: '',
    date: 0,
    size: 0,
    maybeAttachments: false,
  });
  const lines = soundTransportHeaders(message.transportHeaders);
  if (message.date > 0) lines.push(`Date: ${rfc5322Date(message.date)}`);
  /** @param {string} name @param {Person[]} people */
  const addressLine = (name, people) => {
    if (people.length > 0) lines.push(fold(`${name}: ${people.map(formatAddress).join(', ')}`));
  };
  addressLine('From', message.from ? [message.from] : []);
  addressLine('Sender', message.sender ? [message.sender] : []);
  addressLine('To', message.to);
  addressLine('Cc', message.cc);
  addressLine('Bcc', message.bcc);
  lines.push(fold(`Subject: ${encodedWords(message.subject.replace(/[\r\n]+/g, ' '))}`));
  const messageId = bracketId(message.messageId);
  if (messageId) lines.push(`Message-ID: ${messageId}`);
  const inReplyTo = bracketId(message.inReplyTo);
  if (inReplyTo) lines.push(`In-Reply-To: ${inReplyTo}`);
  const references = message.references
    .split(/[\s,]+/)
    .filter(Boolean)
    .map((id) => (id.startsWith('<') ? id : `<${id}>`))
    .join(' ');
  if (references.includes('@')) lines.push(fold(`References: ${references}`));
  lines.push('MIME-Version: 1.0');
  if (loaded.bodyNote === 'preview') lines.push('X-Quillbox-Body: preview-only');

  const embedded = message.attachments.filter((a) => 'message' in a);
  const related = loaded.attachments.filter((a) => a.inline);
  const others = loaded.attachments.filter((a) => !a.inline && a.mimeType !== 'message/rfc822');
  /** @type {string[]} */
  const alternatives = [];
  if (loaded.text !== undefined) alternatives.push(textPart('text/plain', loaded.text));
  if (loaded.html !== undefined) {
    const html = textPart('text/html', loaded.html);
    alternatives.push(related.length > 0 ? multipart('related', depth, [html, ...related.map(attachmentPart)]) : html);
  } else {
    others.push(...related);
  }
  let body =
    alternatives.length === 0
      ? textPart('text/plain', '')
      : alternatives.length === 1
        ? alternatives[0]
        : multipart('alternative', depth, alternatives);
  const mixed = [
    ...others.map(attachmentPart),
    ...embedded.map((attachment) => {
      const inner = 'message' in attachment ? assembleText(attachment.message, depth + 1) : '';
      const name = attachmentName(attachment, message.attachments.indexOf(attachment));
      return `Content-Type: message/rfc822${parameter('name', name)}\r\nContent-Transfer-Encoding: 7bit\r\nContent-Disposition: attachment${parameter('filename', name)}\r\n\r\n${inner}`;
    }),
  ];
  if (mixed.length > 0) body = multipart('mixed', depth, [body, ...mixed]);
  return `${lines.join('\r\n')}\r\n${body}\r\n`;
}

/**
 * The assembled source of a message, cut at `maxBytes`.
 * @param {ExtractedMessage} message
 * @param {number} maxBytes
 * @param {number} [depth]
 * @returns {{bytes: Uint8Array, truncated: boolean, generated: boolean}}
 */
export function assembleSource(message, maxBytes, depth = 0) {
  const bytes = encoder.encode(assembleText(message, depth));
  if (bytes.length <= maxBytes) return { bytes, truncated: false, generated: true };
  return { bytes: bytes.slice(0, Math.max(0, maxBytes)), truncated: true, generated: true };
}

/**
 * The `load` and `raw` methods of an Outlook reader, over its function that
 * extracts a message by reference.
 * @param {(ref: unknown) => Promise<ExtractedMessage>} extract
 */
export function messageMethods(extract) {
  return {
    /**
     * @param {unknown} ref
     * @param {MessageHeader} header
     */
    async load(ref, header) {
      return toLoadedMessage(await extract(ref), header);
    },
    /**
     * @param {unknown} ref
     * @param {MessageHeader} _header
     * @param {number} maxBytes
     */
    async raw(ref, _header, maxBytes) {
      return assembleSource(await extract(ref), maxBytes);
    },
  };
}
