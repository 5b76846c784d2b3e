// @ts-check
// The six languages of the pages and how each formats numbers and dates.

/** Language codes with their own names, in display order. */
export const LANGUAGES = [
  { code: 'de', name: 'Deutsch' },
  { code: 'en', name: 'English' },
  { code: 'fr', name: 'Français' },
  { code: 'es', name: 'Español' },
  { code: 'tr', name: 'Türkçe' },
  { code: 'zh', name: '中文' },
];

/** The language every missing text falls back to. */
export const FALLBACK_LANGUAGE = 'en';

/** Locale tag for number and date formatting, per language. */
const LOCALE_TAGS = { de: 'de-DE', en: 'en-US', fr: 'fr-FR', es: 'es-ES', tr: 'tr-TR', zh: 'zh-CN' };

/**
 * @param {string} code
 * @returns {boolean}
 */
export function isLanguage(code) {
  return LANGUAGES.some((language) => language.code === code);
}

/**
 * @param {string} locale a language code
 * @returns {string} the tag Intl formats with
 */
export function localeTag(locale) {
  return LOCALE_TAGS[/** @type {keyof typeof LOCALE_TAGS} */ (locale)] ?? 'en-US';
}

/**
 * The language of a browser language tag ("pt-BR" gives "en", "zh-TW" "zh").
 * @param {string | undefined} browserLanguage
 * @returns {string}
 */
export function detectLanguage(browserLanguage) {
  const tag = (browserLanguage ?? '').toLowerCase();
  return ['de', 'fr', 'es', 'tr', 'zh'].find((code) => tag.startsWith(code)) ?? FALLBACK_LANGUAGE;
}
