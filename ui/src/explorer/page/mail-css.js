// @ts-check
// Remote references in mail CSS and attributes: recognised, blocked (and
// counted) or moved to HTTPS. Pure, so the rules are tested without a DOM.

/** An HTTP, HTTPS or protocol-relative URL. */
const REMOTE_URL = /^\s*(?:https?:)?\/\//i;
/** A CSS url() with its argument, quoted or not. */
const CSS_URL = /url\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*?))\s*\)/gi;
/** A CSS import rule. */
const CSS_IMPORT = /@import\b[^;]*;?/gi;
/** A CSS font-face rule with its block. */
const CSS_FONT_FACE = /@font-face\s*\{[^}]*\}?/gi;

/**
 * True for an HTTP, HTTPS or protocol-relative URL.
 * @param {string} value
 */
export function isRemoteUrl(value) {
  return REMOTE_URL.test(value);
}

/**
 * The HTTPS form of an HTTP or protocol-relative URL; others as they are.
 * @param {string} value
 */
export function toHttps(value) {
  const trimmed = value.trim();
  if (/^\/\//.test(trimmed)) return `https:${trimmed}`;
  return trimmed.replace(/^http:/i, 'https:');
}

/**
 * CSS with remote url() values replaced by "none" (and import rules removed,
 * when `sheet`), counting each removal; or, with remote content allowed,
 * moved to HTTPS. Font-face rules are always removed from style sheets.
 * @param {string} css
 * @param {{allowRemote: boolean, sheet: boolean}} options
 * @returns {{css: string, blocked: number}}
 */
export function cleanCss(css, { allowRemote, sheet }) {
  let blocked = 0;
  let out = css;
  if (sheet) {
    out = out.replace(CSS_FONT_FACE, '');
    if (!allowRemote) {
      out = out.replace(CSS_IMPORT, () => {
        blocked++;
        return '';
      });
    }
  }
  out = out.replace(CSS_URL, (whole, dq, sq, bare) => {
    const url = dq ?? sq ?? bare ?? '';
    if (/^\s*cid:/i.test(url)) return 'none';
    if (!isRemoteUrl(url)) return whole;
    if (allowRemote) return `url("${toHttps(url).replace(/"/g, '%22')}")`;
    blocked++;
    return 'none';
  });
  return { css: out, blocked };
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
  // eslint-disable-next-line no-control-regex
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
