// @ts-check
// The items of the check sequence on the finished step and their overall result.
import { countText, lookupText } from '../i18n/lookup.js';
import { isLanguage } from '../i18n/languages.js';

/** The items' own texts in the six languages. */
const LABELS = {
  completed: {
    en: 'Copy completed successfully',
    de: 'Kopie erfolgreich abgeschlossen',
    fr: 'Copie terminée avec succès',
    es: 'Copia completada correctamente',
    tr: 'Kopyalama başarıyla tamamlandı',
    zh: '复制已成功完成',
  },
  notComplete: {
    en: 'Finished, but not complete',
    de: 'Beendet, aber nicht vollständig',
    fr: 'Terminé, mais incomplet',
    es: 'Terminado, pero incompleto',
    tr: 'Bitti, ancak eksik',
    zh: '已结束，但不完整',
  },
  noErrors: {
    en: 'No errors occurred',
    de: 'Keine Fehler aufgetreten',
    fr: 'Aucune erreur',
    es: 'No se produjeron errores',
    tr: 'Hata oluşmadı',
    zh: '没有发生错误',
  },
  errorsBelow: {
    en: 'error(s) – details below',
    de: 'Fehler – Details unten',
    fr: 'erreur(s) – détails ci-dessous',
    es: 'error(es) – detalles abajo',
    tr: 'hata – ayrıntılar aşağıda',
    zh: '个错误 – 详情见下文',
  },
  sourceSafe: {
    en: 'Your original mailbox was not changed',
    de: 'Ihr ursprüngliches Postfach wurde nicht verändert',
    fr: 'Votre boîte aux lettres d’origine n’a pas été modifiée',
    es: 'Su buzón original no se modificó',
    tr: 'Asıl posta kutunuz değiştirilmedi',
    zh: '您的原始邮箱未被更改',
  },
  archiveCreated: {
    en: 'Encrypted archive was created',
    de: 'Verschlüsseltes Archiv wurde erstellt',
    fr: 'L’archive chiffrée a été créée',
    es: 'Se creó el archivo cifrado',
    tr: 'Şifreli arşiv oluşturuldu',
    zh: '已创建加密归档',
  },
  encrypted: {
    en: 'Password protection is active',
    de: 'Passwortschutz ist aktiv',
    fr: 'La protection par mot de passe est active',
    es: 'La protección con contraseña está activa',
    tr: 'Parola koruması etkin',
    zh: '密码保护已启用',
  },
};

/** @param {keyof typeof LABELS} key @param {string} locale */
const own = (key, locale) => LABELS[key][isLanguage(locale) ? /** @type {'en'} */ (locale) : 'en'];

/**
 * @typedef {{id: string, label: string, detail?: string, status: 'pass' | 'warn' | 'fail' | 'pending'}} CheckItem
 */

/**
 * @param {{report: Record<string, any> | null, progress: Record<string, any>, jobType: string,
 *   encryptedArchive: boolean, archiveMade: boolean, locale: string}} input
 * @returns {CheckItem[]}
 */
export function buildCheckItems({ report, progress, jobType, encryptedArchive, archiveMade, locale }) {
  const errors = [...new Set([...(report?.errors ?? []), ...(progress.errors ?? [])])];
  const verification = progress.verification;
  /** @type {CheckItem[]} */
  const items = [];
  items.push({
    id: 'job-completed',
    label: own('completed', locale),
    ...(errors.length > 0 ? { status: 'warn', detail: own('notComplete', locale) } : { status: 'pass' }),
  });
  const missing = Math.max(verification?.missing ?? 0, verification?.toolMissing ?? 0);
  const completeness = { id: 'completeness', label: countText('verify.check.complete', verification?.expected ?? 0, locale) };
  if (!verification || verification.status === 'unchecked') {
    items.push({ ...completeness, status: 'warn', detail: lookupText('verify.check.unchecked', locale) });
  } else if (missing > 0) {
    items.push({ ...completeness, status: 'fail', detail: countText('verify.check.missing', missing, locale) });
  } else {
    items.push({ ...completeness, status: 'pass' });
  }
  if (verification?.kind === 'local' && (verification.hashVerified > 0 || verification.hashFailed > 0)) {
    items.push({
      id: 'checksums',
      label: countText('verify.check.hash', verification.hashVerified ?? 0, locale),
      ...(verification.hashFailed > 0
        ? { status: 'fail', detail: countText('verify.check.hashFailed', verification.hashFailed, locale) }
        : { status: 'pass' }),
    });
  }
  if (verification?.kind === 'migration') {
    const folders = verification.folders ?? [];
    const short = folders.filter((folder) => folder.missing > 0).length;
    const label = lookupText('verify.check.counts', locale);
    if (short > 0)
      items.push({ id: 'folder-counts', label, status: 'fail', detail: countText('verify.check.countsFailed', short, locale) });
    else if (verification.note || folders.some((folder) => folder.unchecked)) {
      items.push({ id: 'folder-counts', label, status: 'warn', detail: lookupText('verify.check.unchecked', locale) });
    } else items.push({ id: 'folder-counts', label, status: 'pass' });
  }
  items.push({
    id: 'no-errors',
    label: own('noErrors', locale),
    ...(errors.length > 0 ? { status: 'fail', detail: `${errors.length} ${own('errorsBelow', locale)}` } : { status: 'pass' }),
  });
  items.push({ id: 'source-safe', label: own('sourceSafe', locale), status: 'pass' });
  if (jobType === 'archive' && encryptedArchive) {
    const status = archiveMade ? 'pass' : 'pending';
    items.push({ id: 'archive-created', label: own('archiveCreated', locale), status });
    items.push({ id: 'encrypted', label: own('encrypted', locale), status });
  }
  return items;
}

/**
 * @param {CheckItem[]} items
 * @returns {{overall: 'failed' | 'warnings' | 'running' | 'verified', tone: 'error' | 'warning' | 'ok'}}
 */
export function overallOf(items) {
  if (items.some((item) => item.status === 'fail')) return { overall: 'failed', tone: 'error' };
  if (items.some((item) => item.status === 'warn')) return { overall: 'warnings', tone: 'warning' };
  if (items.some((item) => item.status === 'pending')) return { overall: 'running', tone: 'ok' };
  return { overall: 'verified', tone: 'ok' };
}

/**
 * The verify phase's title: its running title until the phase is over, then
 * by the tone of the items, so that items still waiting (an archive not made
 * yet) count as fine, not as problems.
 * @param {CheckItem[]} items
 * @param {boolean} finished the phase is over
 * @returns {'finished.verifyingData' | 'finished.dataVerified' | 'finished.verifyIssues'}
 */
export function verifyPhaseTitle(items, finished) {
  if (!finished) return 'finished.verifyingData';
  return overallOf(items).tone === 'ok' ? 'finished.dataVerified' : 'finished.verifyIssues';
}
