// @ts-check
// CSS split into tokens the way the browser's tokenizer splits it (CSS
// Syntax Level 3, section 4), so that the mail sanitiser decides on what the
// engine will read: escapes decoded in names, strings and url() values,
// url( told apart from a function whose argument is a string, comments and
// bad URLs recognised. Each token keeps its place in the source, so text the
// sanitiser leaves alone is kept byte for byte.

/**
 * @typedef {'ident' | 'function' | 'at-keyword' | 'url' | 'bad-url' | 'string' | 'bad-string' | 'whitespace' |
 *   'comment' | '(' | ')' | '[' | ']' | '{' | '}' | ',' | ':' | ';' | 'other'} CssTokenType
 * @typedef {{type: CssTokenType, start: number, end: number, value: string}} CssToken
 * `value`: the decoded name (without "(" or "@"), string content or URL.
 */

const SINGLE = new Set(['(', ')', '[', ']', '{', '}', ',', ':', ';']);

/** @param {CssTokenType} type @param {string} [value] @returns {{type: CssTokenType, value: string}} */
const token = (type, value = '') => ({ type, value });

// Runs of code points that need no decision one by one, taken in one step.
const WHITESPACE_RUN = /[ \t\n\r\f]+/y;
const NAME_RUN = /[A-Za-z0-9_\-\u0080-\uffff]+/y;
const DIGIT_RUN = /[0-9]+/y;
const DOUBLE_QUOTED_RUN = /[^"\\\n\r\f]+/y;
const SINGLE_QUOTED_RUN = /[^'\\\n\r\f]+/y;
// Not in an unquoted URL: ")", quotes, "(", backslashes, white space and
// the non-printable code points, each of which needs a decision.
// biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what it matches
const URL_RUN = /[^)"'(\\ \t\n\r\f\u0000-\u0008\u000b\u000e-\u001f\u007f]+/y;
const BAD_URL_RUN = /[^)\\]+/y;

/** @param {string} c */
const isNewline = (c) => c === '\n' || c === '\r' || c === '\f';
/** @param {string} c */
const isWhitespace = (c) => c === ' ' || c === '\t' || isNewline(c);
/** @param {string} c */
const isDigit = (c) => c >= '0' && c <= '9';
/** @param {string} c */
const isHex = (c) => isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
/** @param {string} c */
const isNameStart = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c === '_' || c >= '\u0080';
/** @param {string} c */
const isName = (c) => isNameStart(c) || isDigit(c) || c === '-';

/**
 * Splits CSS into tokens.
 * @param {string} css
 * @returns {CssToken[]}
 */
export function tokenizeCss(css) {
  /** @type {CssToken[]} */
  const tokens = [];
  let at = 0;
  /** @param {number} offset */
  const peek = (offset = 0) => css[at + offset] ?? '';
  /** Consumes the run of a pattern at `at`. @param {RegExp} pattern */
  const run = (pattern) => {
    pattern.lastIndex = at;
    const match = pattern.exec(css);
    if (!match) return '';
    at += match[0].length;
    return match[0];
  };
  /** A backslash that starts an escape (section 4.3.8). @param {number} offset */
  const validEscape = (offset = 0) => peek(offset) === '\\' && !isNewline(peek(offset + 1));
  /** Section 4.3.9. @param {number} offset */
  const startsIdent = (offset = 0) => {
    const c = peek(offset);
    if (c === '-') return isNameStart(peek(offset + 1)) || peek(offset + 1) === '-' || validEscape(offset + 1);
    return isNameStart(c) || validEscape(offset);
  };
  /** Section 4.3.10. */
  const startsNumber = () => {
    const c = peek();
    if (c === '+' || c === '-') return isDigit(peek(1)) || (peek(1) === '.' && isDigit(peek(2)));
    if (c === '.') return isDigit(peek(1));
    return isDigit(c);
  };
  /** Consumes the escape after a backslash (section 4.3.7); `at` is past the backslash. */
  const escaped = () => {
    if (at >= css.length) return '\ufffd';
    if (isHex(peek())) {
      let hex = '';
      while (hex.length < 6 && isHex(peek())) hex += css[at++];
      if (peek() === '\r' && peek(1) === '\n') at += 2;
      else if (isWhitespace(peek())) at++;
      const code = parseInt(hex, 16);
      return code === 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ? '\ufffd' : String.fromCodePoint(code);
    }
    const code = /** @type {number} */ (css.codePointAt(at));
    const char = String.fromCodePoint(code);
    at += char.length;
    return char;
  };
  /** Section 4.3.11. */
  const identSequence = () => {
    let value = run(NAME_RUN);
    while (validEscape()) {
      at++;
      value += escaped() + run(NAME_RUN);
    }
    return value;
  };
  /** Section 4.3.5; `at` is past the opening quote. @param {string} quote */
  const string = (quote) => {
    const plain = quote === '"' ? DOUBLE_QUOTED_RUN : SINGLE_QUOTED_RUN;
    let value = '';
    for (;;) {
      value += run(plain);
      if (at >= css.length) return token('string', value);
      const c = css[at];
      if (c === quote) {
        at++;
        return token('string', value);
      }
      if (isNewline(c)) return token('bad-string', value);
      at++; // the backslash
      if (at >= css.length) return token('string', value);
      if (isNewline(peek())) at += peek() === '\r' && peek(1) === '\n' ? 2 : 1;
      else value += escaped();
    }
  };
  /** Section 4.3.14: up to and past the closing parenthesis of a bad URL. */
  const badUrlRemnants = () => {
    for (run(BAD_URL_RUN); at < css.length; run(BAD_URL_RUN)) {
      if (css[at] === ')') {
        at++;
        return;
      }
      at++; // the backslash
      if (at < css.length && !isNewline(peek())) escaped();
    }
  };
  /** Section 4.3.6; `at` is past "url(". */
  const url = () => {
    run(WHITESPACE_RUN);
    let value = '';
    for (;;) {
      value += run(URL_RUN);
      if (at >= css.length) return token('url', value);
      const c = css[at];
      if (c === ')') {
        at++;
        return token('url', value);
      }
      if (isWhitespace(c)) {
        run(WHITESPACE_RUN);
        if (at >= css.length || peek() === ')') {
          if (peek() === ')') at++;
          return token('url', value);
        }
        badUrlRemnants();
        return token('bad-url', value);
      }
      if (!validEscape()) {
        // A quote, "(", a control character or a backslash before a line break.
        badUrlRemnants();
        return token('bad-url', value);
      }
      at++;
      value += escaped();
    }
  };
  /** Section 4.3.4. */
  const identLike = () => {
    const value = identSequence();
    if (value.toLowerCase() === 'url' && peek() === '(') {
      at++;
      while (isWhitespace(peek()) && isWhitespace(peek(1))) at++;
      const first = isWhitespace(peek()) ? peek(1) : peek();
      if (first === '"' || first === "'") return token('function', value);
      return url();
    }
    if (peek() === '(') {
      at++;
      return token('function', value);
    }
    return token('ident', value);
  };
  /** Section 4.3.3: a number with its unit or percent sign. */
  const numeric = () => {
    if (peek() === '+' || peek() === '-') at++;
    run(DIGIT_RUN);
    if (peek() === '.' && isDigit(peek(1))) {
      at++;
      run(DIGIT_RUN);
    }
    const exponent =
      peek() === 'e' || peek() === 'E' ? (isDigit(peek(1)) ? 1 : (peek(1) === '+' || peek(1) === '-') && isDigit(peek(2)) ? 2 : 0) : 0;
    if (exponent) {
      at += exponent;
      run(DIGIT_RUN);
    }
    if (startsIdent()) identSequence();
    else if (peek() === '%') at++;
    return token('other');
  };

  while (at < css.length) {
    const start = at;
    const c = css[at];
    /** @type {{type: CssTokenType, value: string}} */
    let next;
    if (c === '/' && peek(1) === '*') {
      const close = css.indexOf('*/', at + 2);
      at = close < 0 ? css.length : close + 2;
      next = token('comment');
    } else if (isWhitespace(c)) {
      run(WHITESPACE_RUN);
      next = token('whitespace');
    } else if (c === '"' || c === "'") {
      at++;
      next = string(c);
    } else if (SINGLE.has(c)) {
      at++;
      next = token(/** @type {CssTokenType} */ (c));
    } else if (c === '-' && peek(1) === '-' && peek(2) === '>') {
      at += 3;
      next = token('other');
    } else if (startsNumber()) {
      next = numeric();
    } else if (startsIdent()) {
      next = identLike();
    } else if (c === '@' && startsIdent(1)) {
      at++;
      next = token('at-keyword', identSequence());
    } else if (c === '#' && (isName(peek(1)) || validEscape(1))) {
      at++;
      identSequence();
      next = token('other');
    } else {
      // A delimiter; "<!--" may go one code point at a time, as nothing in it
      // starts a token the sanitiser looks for.
      at += String.fromCodePoint(/** @type {number} */ (css.codePointAt(at))).length;
      next = token('other');
    }
    tokens.push({ type: next.type, start, end: at, value: next.value });
  }
  return tokens;
}
