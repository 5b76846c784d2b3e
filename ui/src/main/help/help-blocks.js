// @ts-check
// The small markup of help texts: blank lines part paragraphs, lines that
// start "- " make a list, and **text** is bold. Parsed into plain records so
// that the view builds nodes and never sets HTML.

/** @typedef {{text: string, bold: boolean}} Span */
/** @typedef {{kind: 'paragraph', spans: Span[]} | {kind: 'list', items: Span[][]}} Block */

/**
 * @param {string} line
 * @returns {Span[]}
 */
export function spansOf(line) {
  return line
    .split(/\*\*(.+?)\*\*/)
    .map((text, i) => ({ text, bold: i % 2 === 1 }))
    .filter((span) => span.text !== '');
}

/**
 * @param {string} content
 * @returns {Block[]}
 */
export function blocksOf(content) {
  return content
    .split(/\n\s*\n/)
    .map((paragraph) => paragraph.split('\n').filter((line) => line.trim() !== ''))
    .filter((lines) => lines.length > 0)
    .map((lines) =>
      lines.every((line) => line.startsWith('- '))
        ? { kind: 'list', items: lines.map((line) => spansOf(line.slice(2))) }
        : { kind: 'paragraph', spans: spansOf(lines.join(' ')) },
    );
}
