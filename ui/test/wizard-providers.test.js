import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PRESETS, presetById, tileLabel } from '../src/shared/providers/catalogue.js';
import { DOMAIN_TABLE, presetForAddress } from '../src/shared/providers/domains.js';
import { effectiveCountry, providerChoices, providerTiles, searchProviders } from '../src/shared/providers/countries.js';
import { PROVIDER_HELP } from '../src/shared/providers/provider-help.js';
import { presetNote } from '../src/shared/providers/notes.js';
import { HELP_LINKS, SIGN_UP_PAGES } from '../src/shared/providers/links.js';
import { DICTIONARY } from '../src/shared/i18n/dictionary.js';

test('the catalogue is consistent: unique ids, servers as host names, every table names known presets', () => {
  assert.equal(new Set(PRESETS.map((p) => p.id)).size, PRESETS.length);
  for (const preset of PRESETS) {
    if (preset.id === 'generic' || preset.id === 'other') continue;
    assert.match(preset.imapHost, /^[a-z0-9.-]+$/, preset.id);
    assert.ok(preset.port === 993 || preset.port === 143 || preset.port === 1143, preset.id);
  }
  for (const [domain, id] of DOMAIN_TABLE) assert.ok(presetById(id), `${domain} → ${id}`);
  for (const id of [...Object.keys(SIGN_UP_PAGES), ...Object.keys(HELP_LINKS)]) assert.ok(presetById(id), id);
  for (const [id, links] of Object.entries(HELP_LINKS)) {
    for (const label of Object.keys(links)) assert.ok(PROVIDER_HELP[id].links.includes(label), `${id} ${label}`);
  }
  for (const url of [...Object.values(SIGN_UP_PAGES), ...Object.values(HELP_LINKS).flatMap(Object.values)]) {
    assert.match(url, /^https:\/\//);
  }
  for (const [id, help] of Object.entries(PROVIDER_HELP)) {
    for (let step = 1; step <= help.steps; step++) assert.ok(DICTIONARY.en[`providerHelp.${id}.${step}`], `${id}.${step}`);
  }
});

test('the presets the wizard fixes keep their servers, ports and encryption', () => {
  const cases = [
    ['protonmail', '127.0.0.1', 1143, 'SSL/TLS'],
    ['tim', 'imap.tim.it', 143, 'STARTTLS'],
    ['gmail', 'imap.gmail.com', 993, 'SSL/TLS'],
    ['jazztel', 'imap.gmail.com', 993, 'SSL/TLS'],
  ];
  for (const [id, host, port, tls] of cases) {
    const preset = presetById(id);
    assert.deepEqual([preset.imapHost, preset.port, preset.tlsMode], [host, port, tls], id);
  }
  assert.equal(presetById('gmx-at').imapHost, presetById('gmx').imapHost);
  assert.equal(presetById('xs4all').imapHost, presetById('kpn').imapHost);
  assert.equal(presetById('microsoft365').supportsOAuth, 'microsoft');
});

test('an address at a known domain names its preset, whatever its case and spaces', () => {
  const cases = [
    ['Someone@GMAIL.com', 'gmail'],
    ['a@b@hotmail.co.uk ', 'outlook'],
    ['x@gmx.at', 'gmx-at'],
    ['x@163.com', 'netease163'],
    ['x@example.org', null],
  ];
  for (const [email, id] of cases) assert.equal(presetForAddress(email), id, email);
});

test('countries: the override wins when it is two letters, else the detected country must fit the language', () => {
  const cases = [
    [{ locale: 'de', country: 'AT', countryOverride: '' }, 'AT'],
    [{ locale: 'de', country: 'US', countryOverride: '' }, 'DE'],
    [{ locale: 'en', country: 'GB', countryOverride: 'ch' }, 'CH'],
    [{ locale: 'en', country: 'GB', countryOverride: 'CHE' }, 'GB'],
    [{ locale: 'xx', country: 'GB', countryOverride: '' }, 'US'],
  ];
  for (const [state, country] of cases) assert.equal(effectiveCountry(state), country, JSON.stringify(state));
});

test('provider tiles follow the language for a destination and the country for a source', () => {
  const ids = (list) => list.map((p) => p.id);
  assert.deepEqual(ids(providerTiles('destination', { locale: 'fr', country: 'FR' })), [
    'gmail',
    'outlook',
    'orange-fr',
    'laposte',
    'yahoo',
  ]);
  assert.deepEqual(ids(providerTiles('destination', { locale: 'fr', country: 'FR', countryOverride: 'CH' })), [
    'protonmail',
    'webde',
    'posteo',
    'mailboxorg',
    'gmx-ch',
  ]);
  assert.deepEqual(ids(providerTiles('source', { locale: 'de', country: 'DE' })), ['gmx', 'ionos', 'tonline', 'freenet', 'strato']);
  const choices = ids(providerChoices('source', { locale: 'en', country: 'US' }));
  assert.ok(choices.includes('generic') && !choices.includes('other') && !choices.includes('gmx'));
  assert.deepEqual(ids(searchProviders('IMAP.GMX')), ['gmx', 'gmx-at', 'gmx-ch']);
});

test('tile labels drop the parenthesised part and " / Microsoft 365"', () => {
  assert.equal(tileLabel({ displayName: 'Proton Mail (Bridge)' }), 'Proton Mail');
  assert.equal(tileLabel({ displayName: 'Outlook.com / Microsoft 365' }), 'Outlook.com');
});

test('notes: German has its own, French names the user name, other languages read English', () => {
  assert.match(presetNote('gmail', 'de'), /App-Passwort/);
  assert.match(presetNote('gmx', 'fr'), /adresse e-mail complète/);
  assert.match(presetNote('gmail', 'es'), /dirección de correo completa/);
  assert.equal(presetNote('outlook', 'fr'), presetNote('outlook', 'en'));
  assert.equal(presetNote('generic', 'en'), null);
});

test('the settings’ country list: every country of the catalogue and the languages, named and sorted in the page’s language', async () => {
  const { countryChoices } = await import('../src/shared/providers/countries.js');
  const german = countryChoices('de');
  const codes = german.map((entry) => entry.code);
  for (const code of ['DE', 'AT', 'CH', 'US', 'CN', 'TR', 'MX']) assert.ok(codes.includes(code), code);
  assert.equal(codes.includes('GLOBAL'), false);
  assert.equal(new Set(codes).size, codes.length);
  assert.equal(german.find((entry) => entry.code === 'DE').name, 'Deutschland');
  const names = german.map((entry) => entry.name);
  assert.deepEqual(names, [...names].sort(new Intl.Collator('de').compare));
  assert.equal(countryChoices('fr').find((entry) => entry.code === 'DE').name, 'Allemagne');
});
