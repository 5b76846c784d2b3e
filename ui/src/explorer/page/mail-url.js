// @ts-check
// URLs in mail read the way the browser's URL parser reads them (WHATWG URL
// Standard), so that a remote reference is recognised in every spelling the
// engine would still fetch: white space and controls at the ends, tabs and
// line breaks anywhere, backslashes for slashes, any number of slashes (or
// none) after "http:", and scheme-relative forms. Pure, tested without a DOM.

/** C0 controls and spaces at either end. */
// biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
const EDGE_CONTROLS = /^[\u0000-\u0020]+|[\u0000-\u0020]+$/g;

/**
 * A URL as the parser sees it before it reads the parts: C0 controls and
 * spaces trimmed from both ends, tabs and line breaks removed everywhere, and
 * backslashes read as slashes (as they are for web schemes).
 * @param {string} value
 */
export function normalizeUrl(value) {
  return value
    .replace(EDGE_CONTROLS, '')
    .replace(/[\t\n\r]/g, '')
    .replace(/\\/g, '/');
}

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

/**
 * The HTTPS form of a remote reference (HTTP, HTTPS or scheme-relative), or
 * null when the value is no remote reference. "http:host", "http:/host" and
 * "http:\\host" name the host as "http://host" does: for web schemes the
 * parser skips whatever slashes follow the scheme.
 * @param {string} value
 */
export function remoteUrl(value) {
  const url = normalizeUrl(value);
  const scheme = SCHEME.exec(url);
  if (scheme) return /^https?$/i.test(scheme[1]) ? `https://${url.slice(scheme[0].length).replace(/^\/+/, '')}` : null;
  return url.startsWith('//') ? `https://${url.replace(/^\/+/, '')}` : null;
}

/**
 * True for a "cid:" reference (a part of the message).
 * @param {string} value
 */
export function isContentIdUrl(value) {
  return /^cid:/i.test(normalizeUrl(value));
}

/**
 * A srcset with each remote candidate moved to HTTPS, candidates split as
 * HTML splits them: a URL is a run without white space; commas at its end
 * close the candidate, else its descriptors run to the next comma outside
 * parentheses.
 * @param {string} srcset
 */
export function srcsetToHttps(srcset) {
  let out = '';
  let at = 0;
  while (at < srcset.length) {
    const lead = /^[\s,]*/.exec(srcset.slice(at))?.[0] ?? '';
    out += lead;
    at += lead.length;
    const url = /^\S*/.exec(srcset.slice(at))?.[0] ?? '';
    const bare = url.replace(/,+$/, '');
    out += (remoteUrl(bare) ?? bare) + url.slice(bare.length);
    at += url.length;
    if (bare !== url) continue;
    let depth = 0;
    for (; at < srcset.length && (srcset[at] !== ',' || depth > 0); at++) {
      if (srcset[at] === '(') depth++;
      else if (srcset[at] === ')' && depth > 0) depth--;
      out += srcset[at];
    }
  }
  return out;
}

/** Link schemes a mail link may keep. */
const LINK_SCHEMES = /^(?:https?:|mailto:|tel:)/i;

/**
 * True when a mail link may keep its href: HTTP, HTTPS, mailto:, tel: or a
 * "#" reference.
 * @param {string} href
 */
export function isAllowedLink(href) {
  // Browsers ignore control characters and white space inside a scheme.
  // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
  const compact = href.replace(/[\u0000-\u0020\u007f]/g, '');
  return compact.startsWith('#') || LINK_SCHEMES.test(compact);
}

/**
 * A content id as it is compared: URL-decoded, without angle brackets, lower-cased.
 * @param {string} id
 */
export function contentIdKey(id) {
  let decoded = id;
  try {
    decoded = decodeURIComponent(id);
  } catch {
    // keep the raw id
  }
  return decoded.trim().replace(/^<|>$/g, '').toLowerCase();
}
