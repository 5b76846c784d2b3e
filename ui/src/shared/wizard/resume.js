// @ts-check
// The resume box's sentence about an export already in the output folder.
import { formatDate } from '../i18n/format.js';
import { countText, text } from '../i18n/lookup.js';

/**
 * @param {Record<string, any>} result the check result
 * @param {string} outputDir
 * @param {string} locale
 * @returns {string}
 */
export function resumeText(result, outputDir, locale) {
  const existing = Number(result.existingMessages) || 0;
  const created = result.existingCreated ? new Date(result.existingCreated) : null;
  const hasDate = created !== null && !Number.isNaN(created.getTime());
  if (existing > 0 && hasDate) {
    const folder =
      outputDir
        .replace(/[\\/]+$/, '')
        .split(/[\\/]/)
        .at(-1) ?? outputDir;
    return countText('resume.text', existing, locale)
      .replaceAll('{folder}', folder)
      .replaceAll('{date}', formatDate(/** @type {Date} */ (created), locale));
  }
  if (existing > 0) return countText('resume.textNoDate', existing, locale);
  return text('resume.textBare', locale);
}
