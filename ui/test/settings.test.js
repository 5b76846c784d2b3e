import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SETTINGS_KEY, readSettings, writeSettings } from '../src/shared/settings.js';
import { startState } from '../src/main/start-state.js';
import { moveLegacyData } from '../src/main/legacy-move.js';
import { detectCountry } from '../src/main/country.js';

/** A local storage kept in a Map. */
function fakeStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
    map,
  };
}

test('settings lie over their defaults, unreadable text gives the defaults', () => {
  const defaults = { locale: '', largeView: false, theme: 'system', country: '', firstLaunchDone: false };
  assert.deepEqual(readSettings(fakeStorage()), defaults);
  assert.deepEqual(readSettings(fakeStorage({ [SETTINGS_KEY]: '{oops' })), defaults);
  assert.deepEqual(readSettings(fakeStorage({ [SETTINGS_KEY]: '[1]' })), defaults);
  assert.equal(readSettings(fakeStorage({ [SETTINGS_KEY]: '{"locale":"tr"}' })).locale, 'tr');
});

test('writes merge, so fields of other screens survive', () => {
  const storage = fakeStorage({ [SETTINGS_KEY]: '{"lastLocalFolder":"/home/a","theme":"dark"}' });
  writeSettings(storage, { theme: 'light', locale: 'fr' });
  assert.deepEqual(JSON.parse(storage.map.get(SETTINGS_KEY)), { lastLocalFolder: '/home/a', theme: 'light', locale: 'fr' });
});

test('the start state takes valid settings and ignores the rest', () => {
  const state = startState({ locale: 'es', theme: 'blue', largeView: true, country: 'MX' }, 'de-DE');
  assert.equal(state.locale, 'es');
  assert.equal(state.theme, 'system');
  assert.equal(state.largeView, true);
  assert.equal(state.country, 'MX');
  assert.equal(startState({ locale: '' }, 'zh-TW').locale, 'zh');
  assert.equal(startState({ locale: 'xx', theme: 'dark' }, 'pt-BR').locale, 'en');
});

test('legacy data moves into an empty database and its key goes', async () => {
  const storage = fakeStorage({ quillbox_profiles: '[{"id":"a"}]', quillbox_history: '[{"id":"h"}]' });
  const calls = [];
  const invoke = async (command, args) => {
    calls.push([command, args]);
    return command === 'db_load_history' ? [{ id: 'old' }] : command.startsWith('db_load') ? [] : null;
  };
  await moveLegacyData(storage, invoke);
  assert.deepEqual(calls, [
    ['db_load_profiles', undefined],
    ['db_migrate_profiles', { profilesJson: '[{"id":"a"}]' }],
    ['db_load_history', undefined],
  ]);
  assert.equal(storage.getItem('quillbox_profiles'), null);
  assert.equal(storage.getItem('quillbox_history'), null);
});

test('a failed legacy move keeps its key for the next start', async () => {
  const storage = fakeStorage({ quillbox_profiles: '[]' });
  await moveLegacyData(storage, async (command) => {
    if (command === 'db_migrate_profiles') throw 'Invalid profiles JSON: x';
    return [];
  });
  assert.equal(storage.getItem('quillbox_profiles'), '[]');
});

test('the country comes from the time zone, US otherwise', () => {
  assert.equal(
    detectCountry(() => 'Europe/Zurich'),
    'CH',
  );
  assert.equal(
    detectCountry(() => 'Atlantic/Canary'),
    'ES',
  );
  assert.equal(
    detectCountry(() => 'Africa/Cairo'),
    'US',
  );
  assert.equal(
    detectCountry(() => {
      throw new Error('no Intl');
    }),
    'US',
  );
});

test('the application menu is told the page’s language at start and on each change, once per change', async () => {
  const { followMenuLanguage } = await import('../src/main/menu-language.js');
  const { createStore } = await import('../src/shared/store.js');
  const { initialWizardState } = await import('../src/shared/wizard/records.js');
  const store = createStore(initialWizardState('de'));
  const told = [];
  const stop = followMenuLanguage(store, async (command, args) => told.push([command, args.language]));
  store.update((s) => ({ ...s, largeView: true }));
  store.update((s) => ({ ...s, locale: 'zh' }));
  stop();
  store.update((s) => ({ ...s, locale: 'fr' }));
  assert.deepEqual(told, [
    ['set_menu_language', 'de'],
    ['set_menu_language', 'zh'],
  ]);
});
