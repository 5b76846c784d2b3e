// @ts-check
// A small, tolerant XML reader for the item files of an Outlook for Mac
// export. It runs where there is no DOMParser (a worker), accepts the
// slightly broken markup real exports hold, and bounds nesting so that no
// file can make it recurse without end.

/**
 * An element; `text` is all the text inside it, descendants included.
 * @typedef {{name: string, attributes: Record<string, string>, children: XmlElement[], text: string}} XmlElement
 */

/** Deepest nesting of elements kept. */
export const MAX_DEPTH = 64;

const NAMED_ENTITIES = /** @type {Record<string, string>} */ ({ lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" });

/**
 * Resolves the five named references and numeric ones; a reference to 0 is
 * dropped, one beyond U+10FFFF or to a surrogate stays as written.
 * @param {string} value
 */
export function decodeEntities(value) {
  if (!value.includes('&')) return value;
  return value.replace(/&(#[xX][0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (whole, ref) => {
    if (ref[0] !== '#') return NAMED_ENTITIES[ref] ?? whole;
    const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
    if (code === 0) return '';
    if (!Number.isFinite(code) || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return whole;
    return String.fromCodePoint(code);
  });
}

/**
 * Parses a document into a tree under a synthetic root element named "".
 * @param {string} source
 * @returns {XmlElement}
 */
export function parseXml(source) {
  /** @type {XmlElement} */
  const root = { name: '', attributes: {}, children: [], text: '' };
  /** @type {XmlElement[]} */
  const stack = [root];
  let i = source.charCodeAt(0) === 0xfeff ? 1 : 0;
  const n = source.length;
  // An element's text holds that of its descendants too, in document order.
  /** @param {string} text */
  const addText = (text) => {
    for (let k = 1; k < stack.length; k++) stack[k].text += text;
  };
  while (i < n) {
    const lt = source.indexOf('<', i);
    if (lt < 0) {
      addText(decodeEntities(source.slice(i)).replace(/\r\n?/g, '\n'));
      break;
    }
    if (lt > i) addText(decodeEntities(source.slice(i, lt)).replace(/\r\n?/g, '\n'));
    if (source.startsWith('<!--', lt)) {
      const close = source.indexOf('-->', lt + 4);
      i = close < 0 ? n : close + 3;
      continue;
    }
    if (source.startsWith('<![CDATA[', lt)) {
      const close = source.indexOf(']]>', lt + 9);
      addText(source.slice(lt + 9, close < 0 ? n : close));
      i = close < 0 ? n : close + 3;
      continue;
    }
    if (source[lt + 1] === '?') {
      const close = source.indexOf('?>', lt + 2);
      i = close < 0 ? n : close + 2;
      continue;
    }
    if (source[lt + 1] === '!') {
      // A declaration, possibly with an internal subset in brackets.
      let depth = 0;
      let j = lt + 2;
      for (; j < n; j++) {
        const c = source[j];
        if (c === '[') depth++;
        else if (c === ']') depth = Math.max(0, depth - 1);
        else if (c === '>' && depth === 0) break;
      }
      i = j + 1;
      continue;
    }
    if (source[lt + 1] === '/') {
      const close = source.indexOf('>', lt + 2);
      const name = source.slice(lt + 2, close < 0 ? n : close).trim();
      i = close < 0 ? n : close + 1;
      for (let k = stack.length - 1; k > 0; k--) {
        if (stack[k].name === name) {
          stack.length = k;
          break;
        }
      }
      continue;
    }
    const tag = readTag(source, lt + 1);
    if (!tag) {
      addText('<');
      i = lt + 1;
      continue;
    }
    i = tag.end;
    /** @type {XmlElement} */
    const element = { name: tag.name, attributes: tag.attributes, children: [], text: '' };
    const parent = stack[stack.length - 1];
    if (stack.length <= MAX_DEPTH) parent.children.push(element);
    if (!tag.selfClosing && stack.length <= MAX_DEPTH) stack.push(element);
  }
  return root;
}

/**
 * Reads a start tag from just after its "<".
 * @param {string} source
 * @param {number} start
 */
function readTag(source, start) {
  const nameMatch = /^[A-Za-z_:][\w:.-]*/.exec(source.slice(start, start + 256));
  if (!nameMatch) return null;
  const name = nameMatch[0];
  let i = start + name.length;
  /** @type {Record<string, string>} */
  const attributes = {};
  const n = source.length;
  while (i < n) {
    while (i < n && /\s/.test(source[i])) i++;
    if (source[i] === '>') return { name, attributes, selfClosing: false, end: i + 1 };
    if (source[i] === '/' && source[i + 1] === '>') return { name, attributes, selfClosing: true, end: i + 2 };
    const attr = /^[^\s=>/]+/.exec(source.slice(i, i + 256));
    if (!attr) {
      i++;
      continue;
    }
    i += attr[0].length;
    while (i < n && /\s/.test(source[i])) i++;
    let value = '';
    if (source[i] === '=') {
      i++;
      while (i < n && /\s/.test(source[i])) i++;
      const quote = source[i];
      if (quote === '"' || quote === "'") {
        const close = source.indexOf(quote, i + 1);
        value = source.slice(i + 1, close < 0 ? n : close);
        i = close < 0 ? n : close + 1;
      } else {
        const m = /^[^\s>]*/.exec(source.slice(i));
        value = m ? m[0] : '';
        if (value.endsWith('/') && source[i + value.length] === '>') value = value.slice(0, -1);
        i += value.length;
      }
    }
    attributes[attr[0]] = decodeEntities(value);
  }
  return { name, attributes, selfClosing: false, end: n };
}

/**
 * The first child element of a name.
 * @param {XmlElement | undefined} element
 * @param {string} name
 */
export function child(element, name) {
  return element?.children.find((c) => c.name === name);
}

/**
 * All child elements of a name.
 * @param {XmlElement | undefined} element
 * @param {string} name
 */
export function children(element, name) {
  return element ? element.children.filter((c) => c.name === name) : [];
}

/**
 * The text of an element and its descendants ('' for none).
 * @param {XmlElement | undefined} element
 */
export function textOf(element) {
  return element ? element.text : '';
}
