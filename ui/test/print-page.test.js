import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PRINT_TEXTS, printLanguage, readPrintDocument } from '../src/print/print-page.js';

const storage = (value) => ({ getItem: (key) => (key === 'quillbox_settings' ? value : null) });

test('the print page takes its language from the address, the stored locale, the browser, else English', () => {
  const cases = [
    [{ search: '?lang=TR-tr', storage: storage('{"locale":"fr"}'), browserLanguage: 'de' }, 'tr'],
    [{ search: '?lang=pt', storage: storage('{"locale":"fr"}'), browserLanguage: 'de' }, 'fr'],
    [{ search: '', storage: storage('{"locale":"fr"}'), browserLanguage: 'de-DE' }, 'fr'],
    [{ search: '', storage: storage('{"locale":"pt"}'), browserLanguage: 'de-CH' }, 'de'],
    [{ search: '', storage: storage('{"locale":7}'), browserLanguage: 'zh-Hans-CN' }, 'zh'],
    [{ search: '', storage: storage('{broken'), browserLanguage: 'es-419' }, 'es'],
    [{ search: '', storage: storage('"fr"'), browserLanguage: 'ES' }, 'es'],
    [{ search: '', storage: null, browserLanguage: 'pt-BR' }, 'en'],
    [{ search: '', storage: storage(null), browserLanguage: undefined }, 'en'],
  ];
  for (const [source, language] of cases) assert.equal(printLanguage(source), language, JSON.stringify(source));
  for (const texts of Object.values(PRINT_TEXTS)) assert.deepEqual(Object.keys(texts), Object.keys(PRINT_TEXTS.en));
});

test('only an object with a text html is a document; a missing title is empty', () => {
  assert.deepEqual(readPrintDocument({ html: '<p>x</p>', title: 'T' }), { html: '<p>x</p>', title: 'T' });
  assert.deepEqual(readPrintDocument({ html: '', title: 5 }), { html: '', title: '' });
  for (const answer of [null, undefined, 'html', [], { html: 3 }, { title: 'T' }]) assert.equal(readPrintDocument(answer), null);
});
