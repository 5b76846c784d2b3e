// @ts-check
// One message of an Outlook for Mac export: the fields of its XML file
// ("emails"/"email") turned into the extracted-message form that the
// Outlook readers share.
import { child, children, textOf } from './xml.js';
import { cleanSubject, shortNameList, splitDisplayNames } from '../outlook/persons.js';
import { subjectFileName } from '../outlook/outlook-message.js';

/** @typedef {import('./xml.js').XmlElement} XmlElement */
/** @typedef {import('../outlook/persons.js').Person} Person */

/** An address: local part, at sign, domain; no spaces, angle brackets or further at signs. */
const OLM_ADDRESS = /^[^\s@<>]+@[^\s@<>]+$/;

/** Tags whose presence makes a text HTML. */
const HTML_TAG = /<(!doctype\s+html|html|head|body|div|p|br|table|span|font|meta|style|ul|ol|li|h[1-6]|a\s|img)\b/i;

/** Runs of these become one space in a preview. */
// biome-ignore lint/suspicious/noMisleadingCharacterClass: each joiner is looked for on its own
const PREVIEW_SPACES = /[ \t\u00a0\u00ad\u034f\u2000-\u200d\u2028\u2029\u202f\u205f\u2060\u3000\ufeff]{2,}/g;

/**
 * The message element of a message file, or an error "no message in this file".
 * @param {XmlElement} root
 */
export function messageElement(root) {
  const email = child(child(root, 'emails'), 'email');
  if (!email) throw new Error('no message in this file');
  return email;
}

/**
 * A person from an "emailAddress" element.
 * @param {XmlElement} element
 * @returns {Person | null}
 */
export function olmPerson(element) {
  const raw = (element.attributes.OPFContactEmailAddressAddress ?? '').trim();
  const address = OLM_ADDRESS.test(raw) ? raw : '';
  const name = (element.attributes.OPFContactEmailAddressName ?? '').trim() || address;
  return name || address ? { name, address } : null;
}

/**
 * The people of an address list element.
 * @param {XmlElement} email
 * @param {string} name
 * @returns {Person[]}
 */
export function olmPeople(email, name) {
  return children(child(email, name), 'emailAddress')
    .map(olmPerson)
    .filter((p) => p !== null);
}

/**
 * A time in ms; a text without a zone counts as UTC; 0 when unreadable.
 * @param {string} value
 */
export function olmTime(value) {
  const text = value.trim();
  if (!text) return 0;
  const zoned = /(Z|[+-]\d{2}:?\d{2})$/i.test(text);
  let ms = Date.parse(zoned ? text : `${text}Z`);
  if (!Number.isFinite(ms)) ms = Date.parse(text);
  return Number.isFinite(ms) && ms > 0 ? ms : 0;
}

/**
 * True when a text looks like HTML.
 * @param {string} value
 * @param {boolean} hasHtmlFlag
 */
export function looksLikeHtml(value, hasHtmlFlag) {
  if (!value || value.trim() === '') return false;
  return HTML_TAG.test(value) || (hasHtmlFlag && value.includes('<'));
}

/**
 * Chooses the HTML and the text body from the two body elements.
 * @param {string} plain
 * @param {string} htmlBody
 * @param {boolean} hasHtml
 */
export function chooseBodies(plain, htmlBody, hasHtml) {
  if (looksLikeHtml(htmlBody, hasHtml)) {
    const text = plain !== htmlBody && !looksLikeHtml(plain, hasHtml) ? plain : '';
    return { html: htmlBody, text };
  }
  if (looksLikeHtml(plain, hasHtml) && htmlBody.trim() === '') return { html: plain, text: '' };
  return { html: '', text: plain.trim() === '' ? htmlBody : plain };
}

/**
 * A preview text tidied for showing as the only body.
 * @param {string} value
 */
export function tidyPreview(value) {
  return value
    .replace(/\r\n?/g, '\n')
    .replace(PREVIEW_SPACES, ' ')
    .split('\n')
    .map((line) => line.trim())
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/**
 * @typedef {{url: string, name: string, contentType: string, contentId: string}} OlmAttachmentRef
 */

/**
 * The fields of a message element, attachments as references into the archive.
 * @param {XmlElement} email
 */
export function readOlmFields(email) {
  const value = (/** @type {string} */ name) => textOf(child(email, name));
  const from = olmPeople(email, 'OPFMessageCopyFromAddresses');
  const senders = olmPeople(email, 'OPFMessageCopySenderAddress');
  const to = olmPeople(email, 'OPFMessageCopyToAddresses');
  const displayTo = splitDisplayNames(value('OPFMessageCopyDisplayTo'));
  const hasHtml = Number(value('OPFMessageGetHasHTML').trim()) > 0;
  const bodies = chooseBodies(value('OPFMessageCopyBody'), value('OPFMessageCopyHTMLBody'), hasHtml);
  const preview = bodies.html.trim() === '' && bodies.text.trim() === '' ? tidyPreview(value('OPFMessageCopyPreview')) : '';
  /** @type {OlmAttachmentRef[]} */
  const attachments = [];
  for (const item of children(child(email, 'OPFMessageCopyAttachmentList'), 'messageAttachment')) {
    const a = item.attributes;
    const url = (a.OPFAttachmentURL ?? '').trim();
    if (!url) continue;
    let name = (a.OPFAttachmentName ?? '').trim() || url.slice(url.lastIndexOf('/') + 1);
    const extension = (a.OPFAttachmentContentExtension ?? '').trim().replace(/^\./, '');
    if (/^[A-Za-z0-9]{1,8}$/.test(extension) && !/\.[A-Za-z0-9]{1,8}$/.test(name)) name = `${name}.${extension}`;
    attachments.push({
      url,
      name,
      contentType: (a.OPFAttachmentContentType ?? '').trim(),
      contentId: (a.OPFAttachmentContentID ?? '').trim(),
    });
  }
  const subject = cleanSubject(value('OPFMessageCopySubject') || value('OPFMessageCopyThreadTopic'));
  const fromPerson = from[0] ?? senders[0] ?? null;
  const sender =
    senders[0] && fromPerson && (senders[0].name !== fromPerson.name || senders[0].address !== fromPerson.address) ? senders[0] : null;
  return {
    subject,
    from: fromPerson,
    sender,
    to: to.length > 0 ? to : displayTo.map((name) => ({ name, address: '' })),
    toText: to.length > 0 ? shortNameList(to.map((p) => p.name || p.address)) : shortNameList(displayTo),
    cc: olmPeople(email, 'OPFMessageCopyCCAddresses'),
    bcc: olmPeople(email, 'OPFMessageCopyBCCAddresses'),
    date: olmTime(value('OPFMessageCopySentTime')) || olmTime(value('OPFMessageCopyReceivedTime')),
    messageId: value('OPFMessageCopyMessageID').trim(),
    inReplyTo: value('OPFMessageCopyInReplyTo').trim(),
    references: value('OPFMessageCopyReferences').trim(),
    html: bodies.html,
    text: bodies.text,
    previewText: preview,
    attachments,
    meetingData: value('OPFMessageCopyMeetingData').trim(),
    invitationName: `${subjectFileName(subject) || 'invitation'}.ics`,
  };
}
