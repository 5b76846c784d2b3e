// @ts-check
// What an import of saved jobs reports: success only when every job was
// saved; otherwise how many were not, and an error when none was.
import { isLanguage } from '../i18n/languages.js';
import { lookupText } from '../i18n/lookup.js';

/** "{n} of {total} saved jobs could not be imported." in the six languages. */
const NOT_IMPORTED = {
  en: '{n} of {total} saved jobs could not be imported.',
  de: '{n} von {total} gespeicherten Aufträgen konnten nicht importiert werden.',
  fr: '{n} tâches enregistrées sur {total} n’ont pas pu être importées.',
  es: 'No se pudieron importar {n} de {total} tareas guardadas.',
  tr: '{total} kayıtlı işten {n} tanesi içe aktarılamadı.',
  zh: '{total} 个已保存任务中有 {n} 个无法导入。',
};

/** "No saved job could be imported." in the six languages. */
const NONE_IMPORTED = {
  en: 'No saved job could be imported.',
  de: 'Es konnte kein gespeicherter Auftrag importiert werden.',
  fr: 'Aucune tâche enregistrée n’a pu être importée.',
  es: 'No se pudo importar ninguna tarea guardada.',
  tr: 'Hiçbir kayıtlı iş içe aktarılamadı.',
  zh: '没有任何已保存的任务能够导入。',
};

/**
 * @param {number} total jobs in the file @param {number} failed saves that failed @param {string} locale
 * @returns {{tone: 'ok' | 'warning' | 'error', text: string}}
 */
export function importOutcome(total, failed, locale) {
  const language = isLanguage(locale) ? /** @type {'en'} */ (locale) : 'en';
  if (failed === 0) return { tone: 'ok', text: lookupText('settings.importedSuccess', locale) };
  if (failed >= total) return { tone: 'error', text: NONE_IMPORTED[language] };
  return { tone: 'warning', text: NOT_IMPORTED[language].replace('{n}', String(failed)).replace('{total}', String(total)) };
}
