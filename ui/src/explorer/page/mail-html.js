// @ts-check
// Mail HTML made safe to show: inline images resolved, sanitised with
// DOMPurify (no scripts, forms, frames, objects), remote content blocked and
// counted unless the user allows it, links limited to safe schemes, and
// wrapped into a document whose own policy forbids everything else. The
// frame that shows it is sandboxed without scripts as well.
import { cleanCss } from './mail-css.js';
import { contentIdKey, isAllowedLink, isContentIdUrl, remoteUrl, srcsetToHttps } from './mail-url.js';

/** @typedef {import('../engine/reader-interface.js').LoadedAttachment} LoadedAttachment */

/** Elements removed from mail. */
export const FORBIDDEN_TAGS = [
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'option',
  'link',
  'meta',
  'base',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'applet',
  'audio',
  'video',
  'source',
  'track',
  'script',
  'noscript',
  'template',
  'dialog',
];
/** Attributes removed from mail. */
export const FORBIDDEN_ATTRIBUTES = ['srcdoc', 'formaction', 'action', 'ping', 'autofocus'];
/** Attributes that load a resource. */
const RESOURCE_ATTRIBUTES = ['src', 'background', 'poster'];

/**
 * The policy of a mail document.
 * @param {boolean} allowRemote
 */
export function mailPolicy(allowRemote) {
  return `default-src 'none'; img-src data:${allowRemote ? ' https:' : ''}; style-src 'unsafe-inline'`;
}

/** Reading styles of the mail frame. */
const READING_STYLE = `html{color-scheme:light}body{margin:0;padding:12px 16px;font:14px/1.5 system-ui,sans-serif;color:#1d2330;background:#fff;overflow-wrap:anywhere}img,table{max-width:100%!important;height:auto}pre{white-space:pre-wrap}a{color:#1f5fbf}`;

/**
 * Base64 of bytes.
 * @param {Uint8Array} bytes
 */
export function bytesToBase64(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

/**
 * Content ids of image attachments, each mapped to its data URL.
 * @param {LoadedAttachment[]} attachments
 */
export function inlineImages(attachments) {
  const map = new Map();
  for (const a of attachments) {
    if (a.contentId && a.mimeType.toLowerCase().startsWith('image/')) {
      map.set(contentIdKey(a.contentId), `data:${a.mimeType.toLowerCase().replace(/[^a-z0-9/+.-]/g, '')};base64,${bytesToBase64(a.data)}`);
    }
  }
  return map;
}

/**
 * The content ids that the HTML uses as images.
 * @param {string} html
 */
export function referencedContentIds(html) {
  const ids = new Set();
  for (const match of html.matchAll(/cid:([^"'\s)>]+)/gi)) ids.add(contentIdKey(match[1]));
  return ids;
}

/**
 * @typedef {Pick<Element, 'getAttribute' | 'setAttribute' | 'removeAttribute' | 'hasAttribute'>} AttributeHolder
 */

/**
 * Cleans the attributes of one sanitised element: resource references that
 * are remote are removed (the element marked with data-blocked) or moved to
 * HTTPS, unresolved "cid:" references removed, srcset dropped while remote
 * content is blocked, style attributes cleaned as CSS, links kept only for
 * safe schemes and opened in a new window.
 * @param {AttributeHolder} node
 * @param {boolean} allowRemote
 * @returns {number} the references blocked
 */
export function cleanAttributes(node, allowRemote) {
  let blocked = 0;
  for (const name of RESOURCE_ATTRIBUTES) {
    const value = node.getAttribute(name);
    if (value === null) continue;
    const remote = remoteUrl(value);
    if (isContentIdUrl(value)) node.removeAttribute(name);
    else if (remote !== null && allowRemote) node.setAttribute(name, remote);
    else if (remote !== null) {
      node.removeAttribute(name);
      node.setAttribute('data-blocked', '1');
      blocked++;
    }
  }
  const srcset = node.getAttribute('srcset');
  if (srcset !== null && allowRemote) node.setAttribute('srcset', srcsetToHttps(srcset));
  else if (srcset !== null) {
    node.removeAttribute('srcset');
    blocked++;
  }
  const style = node.getAttribute('style');
  if (style !== null) {
    const cleaned = cleanCss(style, { allowRemote, sheet: false });
    blocked += cleaned.blocked;
    node.setAttribute('style', cleaned.css);
  }
  if (node.hasAttribute('href')) {
    const href = node.getAttribute('href') ?? '';
    if (!isAllowedLink(href)) node.removeAttribute('href');
    else if (!href.trim().startsWith('#')) {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer nofollow');
    }
  }
  return blocked;
}

/**
 * @typedef {{sanitize: (html: string, config: object) => any, addHook: (name: string, hook: Function) => void,
 *   removeAllHooks: () => void}} Purifier
 */

/**
 * The mail HTML as a document for the sandboxed frame.
 * @param {Purifier} purify a DOMPurify instance
 * @param {string} html
 * @param {{attachments: LoadedAttachment[], allowRemote: boolean, lang?: string}} options
 * @returns {{document: string, blocked: number, styles: string, body: string}}
 */
export function prepareMailHtml(purify, html, { attachments, allowRemote, lang }) {
  const images = inlineImages(attachments);
  const resolved = html.replace(/cid:([^"'\s)>]+)/gi, (whole, id) => images.get(contentIdKey(id)) ?? whole);
  let blocked = 0;

  purify.removeAllHooks();
  purify.addHook('uponSanitizeElement', (/** @type {Element} */ node, /** @type {{tagName: string}} */ data) => {
    if (data.tagName === 'style') {
      const cleaned = cleanCss(node.textContent ?? '', { allowRemote, sheet: true });
      blocked += cleaned.blocked;
      node.textContent = cleaned.css;
    }
  });
  purify.addHook('afterSanitizeAttributes', (/** @type {Element} */ node) => {
    blocked += cleanAttributes(node, allowRemote);
  });
  /** @type {Document} */
  let doc;
  try {
    doc = purify.sanitize(resolved, {
      WHOLE_DOCUMENT: true,
      RETURN_DOM: true,
      USE_PROFILES: { html: true },
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: false,
      FORBID_TAGS: FORBIDDEN_TAGS,
      FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
      ADD_TAGS: ['style'],
      FORCE_BODY: false,
    }).ownerDocument;
  } finally {
    purify.removeAllHooks();
  }
  const headStyles = [...doc.querySelectorAll('head style')];
  const bodyStyles = [...doc.querySelectorAll('body style')];
  const styles = [...headStyles, ...bodyStyles].map((s) => `<style>${(s.textContent ?? '').replace(/<\/style/gi, '')}</style>`).join('');
  for (const s of bodyStyles) s.remove();
  const body = doc.body ? doc.body.innerHTML : '';
  return { document: wrapMailDocument(styles, body, allowRemote, lang), blocked, styles, body };
}

/**
 * A finished body (already safe HTML) in the frame's document.
 * @param {string} styles
 * @param {string} body
 * @param {boolean} allowRemote
 * @param {string} [lang]
 */
export function wrapMailDocument(styles, body, allowRemote, lang) {
  return (
    `<!doctype html><html${lang ? ` lang="${lang.replace(/[^A-Za-z-]/g, '')}"` : ''}><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="${mailPolicy(allowRemote)}">` +
    `<meta name="referrer" content="no-referrer"><style>${READING_STYLE}</style>${styles}</head><body>${body}</body></html>`
  );
}
