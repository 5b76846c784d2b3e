// @ts-check
// Remote references in mail CSS: recognised on the browser's own tokens (so
// escapes such as "\75 rl(" or "@\69mport" cannot hide them), blocked and
// counted, or moved to HTTPS. Pure, so the rules are tested without a DOM.
import { tokenizeCss } from './css-tokens.js';
import { isContentIdUrl, remoteUrl } from './mail-url.js';

/** @typedef {import('./css-tokens.js').CssToken} CssToken */

/**
 * Functions whose string arguments are URLs: url() with a quoted argument,
 * src(), and the image functions that take a plain string as an image.
 */
const URL_FUNCTIONS = new Set(['url', 'src', 'image', 'image-set', '-webkit-image-set']);

/** @param {CssToken} token */
const opens = (token) => token.type === '(' || token.type === '[' || token.type === '{' || token.type === 'function';
/** @param {CssToken} token */
const closes = (token) => token.type === ')' || token.type === ']' || token.type === '}';

/**
 * The index of the token that closes the block opened at `open` (or the last
 * token when it is never closed).
 * @param {CssToken[]} tokens
 * @param {number} open
 */
function blockEnd(tokens, open) {
  let depth = 0;
  for (let i = open; i < tokens.length; i++) {
    if (opens(tokens[i])) depth++;
    else if (closes(tokens[i]) && --depth === 0) return i;
  }
  return tokens.length - 1;
}

/**
 * The index of the last token of the at-rule starting at `at`: its ";", or
 * the end of its {} block (CSS Syntax, "consume an at-rule").
 * @param {CssToken[]} tokens
 * @param {number} at
 */
function atRuleEnd(tokens, at) {
  for (let i = at + 1; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === ';' || token.type === '}') return token.type === ';' ? i : i - 1;
    if (token.type === '{') return blockEnd(tokens, i);
    if (opens(token)) i = blockEnd(tokens, i);
  }
  return tokens.length - 1;
}

/**
 * The URLs inside a URL function: its url() tokens, and the strings whose
 * nearest enclosing function is a URL function (as in image-set(url("…") 1x)).
 * @param {CssToken[]} tokens
 * @param {number} open the function token
 * @param {number} close its closing token
 */
function urlsInside(tokens, open, close) {
  /** @type {CssToken[]} */
  const urls = [];
  /** @type {CssToken[]} */
  const enclosing = [];
  for (let i = open; i < close; i++) {
    const token = tokens[i];
    if (opens(token)) enclosing.push(token);
    else if (closes(token)) enclosing.pop();
    else if (token.type === 'url') urls.push(token);
    else if (token.type === 'string') {
      const inside = enclosing[enclosing.length - 1];
      if (inside?.type === 'function' && URL_FUNCTIONS.has(inside.value.toLowerCase())) urls.push(token);
    }
  }
  return urls;
}

/** A URL written back as CSS. @param {string} url */
const cssUrl = (url) => `url("${url.replace(/"/g, '%22')}")`;

/**
 * CSS with remote references replaced by "none" (and import rules removed,
 * when `sheet`), counting each removal; or, with remote content allowed,
 * moved to HTTPS. A reference is a url(), or a string inside src(), image()
 * or an image set. Font-face rules are always removed from style sheets,
 * and "cid:" references, which the message did not resolve, everywhere.
 * @param {string} css
 * @param {{allowRemote: boolean, sheet: boolean}} options
 * @returns {{css: string, blocked: number}}
 */
export function cleanCss(css, { allowRemote, sheet }) {
  const tokens = tokenizeCss(css);
  let blocked = 0;
  let out = '';
  let copied = 0;
  /** @param {number} first @param {number} last token indexes @param {string} text */
  const replace = (first, last, text) => {
    out += css.slice(copied, tokens[first].start) + text;
    copied = tokens[last].end;
  };

  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    const name = token.type === 'at-keyword' || token.type === 'function' ? token.value.toLowerCase() : '';
    if (token.type === 'at-keyword' && sheet && (name === 'font-face' || (name === 'import' && !allowRemote))) {
      const end = atRuleEnd(tokens, i);
      replace(i, end, '');
      if (name === 'import') blocked++;
      i = end;
    } else if (token.type === 'url') {
      const remote = remoteUrl(token.value);
      if (isContentIdUrl(token.value)) replace(i, i, 'none');
      else if (remote !== null && allowRemote) replace(i, i, cssUrl(remote));
      else if (remote !== null) {
        replace(i, i, 'none');
        blocked++;
      }
    } else if (token.type === 'bad-url') {
      // Never loaded by the engine; dropped, so no other reading can load it.
      replace(i, i, 'none');
    } else if (token.type === 'function' && URL_FUNCTIONS.has(name)) {
      const end = blockEnd(tokens, i);
      const urls = urlsInside(tokens, i, end);
      const remote = urls.filter((t) => remoteUrl(t.value) !== null);
      if (urls.some((t) => isContentIdUrl(t.value))) replace(i, end, 'none');
      else if (remote.length > 0 && !allowRemote) {
        replace(i, end, 'none');
        blocked += remote.length;
      } else if (remote.length > 0) {
        for (const t of remote) {
          const url = /** @type {string} */ (remoteUrl(t.value));
          out += css.slice(copied, t.start) + (t.type === 'url' ? cssUrl(url) : `"${url.replace(/"/g, '%22')}"`);
          copied = t.end;
        }
      }
      i = end;
    }
  }
  return { css: out + css.slice(copied), blocked };
}
