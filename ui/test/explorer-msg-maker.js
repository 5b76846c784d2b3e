// Builds small MSG files (MS-OXMSG property streams in an MS-CFB compound
// file) for the cases the sample files lack: HTML bodies in a code page, an
// RTF-only body, inline images beside attachments.
import CFB from 'cfb';

const PT_LONG = 0x0003;
const PT_SYSTIME = 0x0040;
const PT_UNICODE = 0x001f;
const PT_BINARY = 0x0102;

/** @param {string} text */
const utf16 = (text) => Buffer.from(text, 'utf16le');

/**
 * A property stream: its header, then 16 bytes per property; variable-size
 * values are stored in their own "__substg1.0_" streams.
 * @param {Array<[number, number, unknown]>} props [id, type, value]
 * @param {Buffer} header
 * @param {(name: string, data: Buffer) => void} addStream
 */
function propertyStream(props, header, addStream) {
  const entries = [];
  for (const [id, type, value] of props) {
    const tag = ((id << 16) | type) >>> 0;
    const entry = Buffer.alloc(16);
    entry.writeUInt32LE(tag, 0);
    entry.writeUInt32LE(6, 4);
    if (type === PT_LONG) entry.writeInt32LE(Number(value), 8);
    else if (type === PT_SYSTIME) entry.writeBigUInt64LE(BigInt(value) * 10000n + 116444736000000000n, 8);
    else {
      const data = type === PT_UNICODE ? Buffer.concat([utf16(String(value)), Buffer.alloc(2)]) : Buffer.from(value);
      entry.writeUInt32LE(data.length, 8);
      addStream(`__substg1.0_${tag.toString(16).toUpperCase().padStart(8, '0')}`, type === PT_UNICODE ? utf16(String(value)) : data);
    }
    entries.push(entry);
  }
  return Buffer.concat([header, ...entries]);
}

/**
 * An uncompressed ("MELA") compressed-RTF property holding the RTF text.
 * @param {string} rtf
 */
export function melaRtf(rtf) {
  const raw = Buffer.from(rtf, 'latin1');
  const head = Buffer.alloc(16);
  head.writeUInt32LE(raw.length + 12, 0);
  head.writeUInt32LE(raw.length, 4);
  head.write('MELA', 8, 'latin1');
  return Buffer.concat([head, raw]);
}

/**
 * @param {{subject?: string, senderName?: string, senderSmtp?: string, date?: number, body?: string,
 *   html?: Uint8Array, codePage?: number, rtf?: Buffer,
 *   recipients?: Array<{name: string, address: string, type?: 1 | 2 | 3}>,
 *   attachments?: Array<{name: string, mime?: string, contentId?: string, data: Uint8Array}>}} message
 * @returns {Uint8Array}
 */
export function makeMsg(message) {
  const cfb = CFB.utils.cfb_new();
  const add = (path, data) => CFB.utils.cfb_add(cfb, path, data);
  const recipients = message.recipients ?? [];
  const attachments = message.attachments ?? [];
  /** @type {Array<[number, number, unknown]>} */
  const props = [[0x001a, PT_UNICODE, 'IPM.Note']];
  if (message.subject !== undefined) props.push([0x0037, PT_UNICODE, message.subject]);
  if (message.senderName !== undefined) props.push([0x0c1a, PT_UNICODE, message.senderName]);
  if (message.senderSmtp !== undefined) {
    props.push([0x0c1e, PT_UNICODE, 'SMTP'], [0x0c1f, PT_UNICODE, message.senderSmtp], [0x5d01, PT_UNICODE, message.senderSmtp]);
  }
  if (message.date !== undefined) props.push([0x0039, PT_SYSTIME, message.date]);
  if (message.body !== undefined) props.push([0x1000, PT_UNICODE, message.body]);
  if (message.html !== undefined) props.push([0x1013, PT_BINARY, message.html]);
  if (message.codePage !== undefined) props.push([0x3fde, PT_LONG, message.codePage]);
  if (message.rtf !== undefined) props.push([0x1009, PT_BINARY, message.rtf]);
  const top = Buffer.alloc(32);
  top.writeUInt32LE(recipients.length, 8);
  top.writeUInt32LE(attachments.length, 12);
  top.writeUInt32LE(recipients.length, 16);
  top.writeUInt32LE(attachments.length, 20);
  add(
    '/__properties_version1.0',
    propertyStream(props, top, (name, data) => add(`/${name}`, data)),
  );
  add('/__nameid_version1.0/__substg1.0_00020102', Buffer.alloc(0));
  recipients.forEach((r, i) => {
    const dir = `/__recip_version1.0_#${i.toString(16).toUpperCase().padStart(8, '0')}`;
    const recipProps = [
      [0x0c15, PT_LONG, r.type ?? 1],
      [0x3001, PT_UNICODE, r.name],
      [0x3002, PT_UNICODE, 'SMTP'],
      [0x3003, PT_UNICODE, r.address],
      [0x39fe, PT_UNICODE, r.address],
    ];
    add(
      `${dir}/__properties_version1.0`,
      propertyStream(recipProps, Buffer.alloc(8), (name, data) => add(`${dir}/${name}`, data)),
    );
  });
  attachments.forEach((a, i) => {
    const dir = `/__attach_version1.0_#${i.toString(16).toUpperCase().padStart(8, '0')}`;
    const attachProps = [
      [0x3705, PT_LONG, 1],
      [0x3707, PT_UNICODE, a.name],
      [0x3704, PT_UNICODE, a.name],
      [0x3701, PT_BINARY, a.data],
      ...(a.mime ? [[0x370e, PT_UNICODE, a.mime]] : []),
      ...(a.contentId ? [[0x3712, PT_UNICODE, a.contentId]] : []),
    ];
    add(
      `${dir}/__properties_version1.0`,
      propertyStream(attachProps, Buffer.alloc(8), (name, data) => add(`${dir}/${name}`, data)),
    );
  });
  CFB.utils.cfb_del?.(cfb, '/\u0001Sh33tJ5');
  return new Uint8Array(CFB.write(cfb, { type: 'buffer' }));
}
