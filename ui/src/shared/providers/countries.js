// @ts-check
// Which providers a user most likely has: by the country of the system's
// time zone (or the one chosen in the settings) and by the page's language.
import { PRESETS } from './catalogue.js';

/** Countries that fit each language. */
export const COUNTRIES_BY_LANGUAGE = {
  de: ['DE', 'AT', 'CH'],
  en: ['US', 'GB', 'CA', 'AU'],
  fr: ['FR', 'BE', 'CH'],
  es: ['ES', 'MX', 'AR', 'CO', 'CL'],
  tr: ['TR'],
  zh: ['CN', 'HK', 'SG'],
};

/** The country assumed for a language when the detected one does not fit it. */
const DEFAULT_COUNTRY = { de: 'DE', en: 'US', fr: 'FR', es: 'ES', tr: 'TR', zh: 'CN' };

/** The providers offered first to speakers of each language. */
export const TOP_PROVIDERS = {
  de: ['gmail', 'outlook', 'gmx', 'webde', 'yahoo', 'icloud'],
  en: ['gmail', 'outlook', 'yahoo', 'icloud', 'protonmail', 'zoho'],
  fr: ['gmail', 'outlook', 'orange-fr', 'laposte', 'yahoo', 'icloud'],
  es: ['gmail', 'outlook', 'yahoo', 'icloud', 'protonmail', 'zoho'],
  tr: ['gmail', 'outlook', 'yandex-tr', 'yahoo', 'icloud', 'protonmail'],
  zh: ['qq', 'netease163', 'netease126', 'sina', 'sohu', 'aliyun'],
};

/**
 * @param {Record<string, string[]>} table
 * @param {string} locale
 * @returns {string[]}
 */
const listOf = (table, locale) => (Object.hasOwn(table, locale) ? table[locale] : []);

/**
 * The override when it is two letters; else the detected country when it
 * fits the language; else the language's default country.
 * @param {{locale: string, country?: string, countryOverride?: string}} state
 * @returns {string}
 */
export function effectiveCountry({ locale, country = '', countryOverride = '' }) {
  const override = countryOverride.trim();
  if (/^[A-Za-z]{2}$/.test(override)) return override.toUpperCase();
  if (listOf(COUNTRIES_BY_LANGUAGE, locale).includes(country)) return country;
  return /** @type {Record<string, string>} */ (DEFAULT_COUNTRY)[locale] ?? 'US';
}

/**
 * The country's presets, then the global ones, then those of no country.
 * @param {string} country
 * @returns {import('./catalogue.js').Preset[]}
 */
export function providersForCountry(country) {
  return [
    ...PRESETS.filter((entry) => entry.countries.includes(country)),
    ...PRESETS.filter((entry) => entry.countries.includes('GLOBAL') && !entry.countries.includes(country)),
    ...PRESETS.filter((entry) => entry.countries.length === 0),
  ];
}

/**
 * The language's top providers first (unless a country was chosen by hand),
 * then the rest of the country's list.
 * @param {{locale: string, country?: string, countryOverride?: string}} state
 * @returns {import('./catalogue.js').Preset[]}
 */
export function destinationOrder(state) {
  const forCountry = providersForCountry(effectiveCountry(state));
  if ((state.countryOverride ?? '').trim()) return forCountry;
  const top = listOf(TOP_PROVIDERS, state.locale);
  const first = top.map((id) => PRESETS.find((entry) => entry.id === id)).filter((entry) => entry !== undefined);
  return [...first, ...forCountry.filter((entry) => !top.includes(entry.id))];
}

/**
 * Up to five provider tiles above the "other provider" tile.
 * @param {'source' | 'destination'} side
 * @param {{locale: string, country?: string, countryOverride?: string}} state
 * @returns {import('./catalogue.js').Preset[]}
 */
export function providerTiles(side, state) {
  const list = side === 'source' ? providersForCountry(effectiveCountry(state)) : destinationOrder(state);
  return list.filter((entry) => entry.id !== 'generic' && entry.id !== 'other').slice(0, 5);
}

/**
 * The entries of the provider list (without "other"): the country's list for
 * the source, the language's top providers first for the destination.
 * @param {'source' | 'destination'} side
 * @param {{locale: string, country?: string, countryOverride?: string}} state
 * @returns {import('./catalogue.js').Preset[]}
 */
export function providerChoices(side, state) {
  const list = side === 'source' ? providersForCountry(effectiveCountry(state)) : destinationOrder(state);
  return list.filter((entry) => entry.id !== 'other');
}

/**
 * Presets whose name or server contains the search text, over the whole catalogue.
 * @param {string} query
 * @returns {import('./catalogue.js').Preset[]}
 */
export function searchProviders(query) {
  const wanted = query.trim().toLowerCase();
  return PRESETS.filter(
    (entry) =>
      entry.id !== 'other' &&
      entry.id !== 'generic' &&
      (entry.displayName.toLowerCase().includes(wanted) || entry.imapHost.includes(wanted)),
  );
}

/**
 * Every country of the catalogue or of a language's list, with its name in
 * the page's language, sorted by that name.
 * @param {string} locale
 * @returns {{code: string, name: string}[]}
 */
export function countryChoices(locale) {
  const codes = new Set([...PRESETS.flatMap((entry) => entry.countries), ...Object.values(COUNTRIES_BY_LANGUAGE).flat()]);
  codes.delete('GLOBAL');
  const names = new Intl.DisplayNames([locale], { type: 'region' });
  const collator = new Intl.Collator(locale);
  return [...codes].map((code) => ({ code, name: names.of(code) ?? code })).sort((a, b) => collator.compare(a.name, b.name));
}
