import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The main page's style sheets, in the order the page loads them.
const SHEETS = ['base.css', 'main.css', 'wizard.css', 'jobs.css'].map((name) =>
  readFileSync(new URL(`../src/styles/${name}`, import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, ''),
);

/** Every rule as [selector, declarations], in order. */
function rules() {
  const found = [];
  for (const sheet of SHEETS) {
    for (const match of sheet.matchAll(/([^{}]+)\{([^{}]*)\}/g)) found.push([match[1].trim(), match[2]]);
  }
  return found;
}

/** The custom properties the document element has in a theme (later rules win). */
function themeVariables(dark) {
  const values = {};
  for (const [selector, body] of rules()) {
    if (selector !== ':root' && !(dark && selector === ':root.dark')) continue;
    for (const match of body.matchAll(/(--[\w-]+)\s*:\s*([^;]+);?/g)) values[match[1]] = match[2].trim();
  }
  return values;
}

/** The value of `property` in the last rule whose selector list names `selector`. */
function declared(selector, property) {
  let value = null;
  for (const [selectors, body] of rules()) {
    if (
      !selectors
        .split(',')
        .map((s) => s.trim())
        .includes(selector)
    )
      continue;
    const match = new RegExp(`(?:^|;)\\s*${property}\\s*:\\s*([^;]+)`).exec(body);
    if (match) value = match[1].trim();
  }
  return value;
}

/** WCAG 2 relative luminance of "#rrggbb". */
function luminance(hex) {
  const [r, g, b] = [1, 3, 5]
    .map((at) => parseInt(hex.slice(at, at + 2), 16) / 255)
    .map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

const contrast = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

/** A colour value with its custom properties resolved. */
function resolve(value, variables) {
  const named = /^var\((--[\w-]+)\)$/.exec(value);
  return named ? resolve(variables[named[1]], variables) : value.toLowerCase().replace(/^#fff$/, '#ffffff');
}

test('white text on the primary and the danger buttons keeps 4.5:1 in both themes', () => {
  for (const dark of [false, true]) {
    const variables = themeVariables(dark);
    for (const button of ['button.primary', 'button.danger']) {
      const fill = resolve(declared(button, 'background'), variables);
      const ink = resolve(declared(button, 'color'), variables);
      assert.equal(ink, '#ffffff', button);
      assert.ok(contrast(fill, ink) >= 4.5, `${button} ${dark ? 'dark' : 'light'}: ${fill} gives ${contrast(fill, ink).toFixed(2)}:1`);
    }
  }
});

test('Latin families come before the CJK ones, except on Chinese pages', () => {
  const variables = themeVariables(false);
  assert.equal(declared(':root', 'font-family'), 'var(--latin-fonts), var(--cjk-fonts), sans-serif');
  assert.equal(declared(':root:lang(zh)', 'font-family'), 'var(--cjk-fonts), var(--latin-fonts), sans-serif');
  assert.doesNotMatch(variables['--latin-fonts'], /CJK|Han|WenQuanYi|system-ui/);
  assert.match(variables['--cjk-fonts'], /^"Noto Sans CJK SC"/);
});
