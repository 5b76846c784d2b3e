// @ts-check
// The help panel's articles: categories, order, web pages and the search.
import { PRODUCT_SITE } from '../../shared/build-settings.js';

/** Categories with their articles (ids and dictionary names), in display order. */
export const HELP_CATEGORIES = [
  {
    id: 'getting-started',
    key: 'helpCategory.gettingStarted',
    articles: [
      ['first-steps', 'firstSteps'],
      ['source-safe', 'sourceSafe'],
      ['choosing-job-type', 'choosingJobType'],
    ],
  },
  { id: 'migration', key: 'helpCategory.migration', articles: [['migration-setup', 'migrationSetup']] },
  {
    id: 'backup',
    key: 'helpCategory.backup',
    articles: [
      ['backup-archive', 'backupArchive'],
      ['recovery-code', 'recoveryCode'],
      ['explorer', 'explorer'],
      ['open-backup', 'openBackup'],
    ],
  },
  {
    id: 'results',
    key: 'helpCategory.results',
    articles: [
      ['verification-report', 'verificationReport'],
      ['job-stopped', 'jobStopped'],
    ],
  },
  {
    id: 'settings',
    key: 'helpCategory.settings',
    articles: [
      ['saved-jobs', 'savedJobs'],
      ['large-view', 'largeView'],
    ],
  },
  {
    id: 'troubleshooting',
    key: 'helpCategory.troubleshooting',
    articles: [
      ['sign-in-help', 'signInHelp'],
      ['slow-transfer', 'slowTransfer'],
      ['support', 'support'],
    ],
  },
];

/** The web page each article links to. */
const ARTICLE_PAGES = {
  'source-safe': 'sourceSafety',
  'choosing-job-type': 'freeUpStorage',
  'migration-setup': 'migrate',
  'backup-archive': 'backup',
  'recovery-code': 'openBackup',
  explorer: 'openBackup',
  'open-backup': 'openBackup',
  'sign-in-help': 'signIn',
};

/** Page slugs per language. */
const PAGE_SLUGS = {
  sourceSafety: {
    de: 'quelle-bleibt-unveraendert',
    en: 'source-stays-unchanged',
    fr: 'source-reste-inchangee',
    es: 'fuente-sin-cambios',
    tr: 'kaynak-degismez',
    zh: 'yuantou-anquan',
  },
  freeUpStorage: {
    de: 'speicherplatz-freigeben',
    en: 'free-up-storage',
    fr: 'boite-mail-pleine',
    es: 'buzon-de-correo-lleno',
    tr: 'depolama-bosalt',
    zh: 'shifang-kongjian',
  },
  migrate: {
    de: 'emails-umziehen',
    en: 'migrate-emails',
    fr: 'migrer-emails',
    es: 'migrar-correos',
    tr: 'e-posta-tasima',
    zh: 'youjian-qianyi',
  },
  backup: {
    de: 'emails-sichern',
    en: 'backup-emails',
    fr: 'sauvegarder-emails',
    es: 'respaldar-correos',
    tr: 'e-posta-yedekleme',
    zh: 'youjian-beifen',
  },
  openBackup: {
    de: 'email-backup-oeffnen',
    en: 'open-email-backup',
    fr: 'ouvrir-sauvegarde-emails',
    es: 'abrir-respaldo-de-correos',
    tr: 'e-posta-yedegi-acma',
    zh: 'youjian-beifen-dakai',
  },
  signIn: {
    de: 'anmeldehilfe',
    en: 'sign-in-help',
    fr: 'aide-connexion',
    es: 'ayuda-inicio-sesion',
    tr: 'giris-yardimi',
    zh: 'qq-youxiang-shouquanma',
  },
};

/**
 * A page of the product site in a language (German has no language folder).
 * @param {string} locale
 * @param {string} slug
 * @returns {string}
 */
export function sitePageUrl(locale, slug) {
  return `${PRODUCT_SITE}/${locale === 'de' ? '' : `${locale}/`}${slug}`;
}

/**
 * The article's web page: its address and whether it is the English stand-in.
 * @param {string} articleId
 * @param {string} locale
 * @returns {{url: string, english: boolean} | null}
 */
export function articlePage(articleId, locale) {
  const page = ARTICLE_PAGES[/** @type {keyof typeof ARTICLE_PAGES} */ (articleId)];
  if (!page) return null;
  const slugs = PAGE_SLUGS[page];
  const own = slugs[/** @type {keyof typeof slugs} */ (locale)];
  return own ? { url: sitePageUrl(locale, own), english: false } : { url: sitePageUrl('en', slugs.en), english: true };
}

/**
 * The frequently-asked-questions page in a language.
 * @param {string} locale
 * @returns {string}
 */
export function faqUrl(locale) {
  return sitePageUrl(locale, locale === 'tr' ? 'sss' : 'faq');
}

/**
 * Text as the search compares it: lower case, one kind of hyphen and space.
 * @param {string} value
 * @returns {string}
 */
export function searchForm(value) {
  return value
    .toLowerCase()
    .replace(/[\u2010\u2011]/g, '-')
    .replace(/[\u00a0\u202f]/g, ' ')
    .trim();
}

/**
 * @param {{title: string, content: string}} article
 * @param {string} query
 * @returns {boolean}
 */
export function articleMatches(article, query) {
  const wanted = searchForm(query);
  return searchForm(article.title).includes(wanted) || searchForm(article.content).includes(wanted);
}
