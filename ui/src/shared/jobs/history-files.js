// @ts-check
// The files the jobs panel makes from a history entry: the small HTML report
// used when the native report cannot be made, and the diagnostic log.
import { formatSize } from '../i18n/format.js';
import { lookupText } from '../i18n/lookup.js';

/** @param {unknown} value */
export function escapeHtml(value) {
  return String(value ?? '').replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

/**
 * A history row as stored: its columns, with the entry itself in `data`.
 * @param {Record<string, any>} row
 * @returns {Record<string, any>}
 */
export function entryOfRow(row) {
  try {
    const entry = typeof row.data === 'string' ? JSON.parse(row.data) : row.data;
    if (entry && typeof entry === 'object') return { ...entry, id: row.id ?? entry.id };
  } catch {
    // A row whose data cannot be read still shows its columns.
  }
  return { id: row.id, date: row.date, jobType: row.job_type, sourceEmail: row.source_email, status: row.status, reportJson: '' };
}

/** @param {Record<string, any>} entry @returns {Record<string, any> | null} */
export function reportOfEntry(entry) {
  if (!entry.reportJson) return null;
  const report = JSON.parse(entry.reportJson);
  return report && typeof report === 'object' ? report : null;
}

/** @param {Record<string, any>} entry */
const sourceOf = (entry, report) =>
  `${report?.sourceProvider ?? entry.sourceProvider ?? ''} (${report?.sourceEmail ?? entry.sourceEmail ?? ''})`;

/**
 * @param {Record<string, any>} entry @param {Record<string, any>} report @param {string} locale @param {string} appVersion
 */
export function fallbackReportHtml(entry, report, locale, appVersion) {
  const t = (/** @type {string} */ key) => escapeHtml(lookupText(key, locale));
  const rows = [
    ['jobs.jobType', lookupText(`jobType.${report.jobType}`, locale)],
    ['jobs.source', sourceOf(entry, report)],
    ['jobs.destination', report.destinationEmail || report.destinationProvider || ''],
    ['jobs.start', report.startTime],
    ['jobs.end', report.endTime],
    ['jobs.folders', report.foldersProcessed],
    ['jobs.messagesLabel', report.messagesCopied],
    ['jobs.estimatedSize', formatSize(report.estimatedSizeBytes ?? 0, locale)],
    ['jobs.warnings', (report.warnings ?? []).length],
    ['jobs.errors', (report.errors ?? []).length],
    ['jobs.incremental', lookupText(report.isIncremental ? 'jobs.yes' : 'jobs.no', locale)],
    ['jobs.packaging', report.packaging ?? 'none'],
  ];
  const list = (/** @type {string} */ key, /** @type {unknown[]} */ items) =>
    items.length ? `<h2>${t(key)}</h2><ul>${items.map((item) => `<li>${escapeHtml(item)}</li>`).join('')}</ul>` : '';
  return [
    '<!DOCTYPE html>',
    `<html lang="${escapeHtml(locale)}"><head><meta charset="utf-8"><title>${t('jobs.fallbackReportTitle')}</title></head><body>`,
    `<h1>${t('jobs.fallbackReportTitle')}</h1>`,
    `<table>${rows.map(([key, value]) => `<tr><th>${t(String(key))}</th><td>${escapeHtml(value)}</td></tr>`).join('')}</table>`,
    list('jobs.warnings', report.warnings ?? []),
    list('jobs.errors', report.errors ?? []),
    `<p>quillbox ${escapeHtml(appVersion)}</p>`,
    '</body></html>',
  ].join('\n');
}

/** @param {Record<string, any>} entry @param {string} locale */
export function historyDebugLog(entry, locale) {
  const report = reportOfEntry(entry);
  const rule = '='.repeat(40);
  const warnings = report?.warnings ?? [];
  const errors = report?.errors ?? [];
  const bytes = report?.estimatedSizeBytes ?? entry.transferredBytes;
  const lines = [
    rule,
    '  quillbox -- Debug Log (from history)',
    rule,
    `Date:          ${entry.date ?? ''}`,
    `Job Type:      ${entry.jobType ?? ''}`,
    `Source:        ${sourceOf(entry, report)}`,
    `Destination:   ${entry.destinationEmail || entry.destinationProvider || ''}`,
    `Start:         ${report?.startTime ?? ''}`,
    `End:           ${report?.endTime ?? ''}`,
    `Messages:      ${entry.messageCount ?? 0}`,
    `Folders:       ${entry.folderCount ?? 0}`,
    `Est. Size:     ${bytes ? formatSize(bytes, locale) : 'unknown'}`,
    `Warnings:      ${warnings.length}`,
    `Errors:        ${errors.length}`,
    `Incremental:   ${entry.isIncremental ? 'Yes' : 'No'}`,
    `Packaging:     ${entry.packaging ?? 'none'}`,
    'Source Safe:   Yes (source mailbox was not modified)',
    ...(warnings.length ? ['', `--- Warnings (${warnings.length}) ---`, ...warnings] : []),
    ...(errors.length ? ['', `--- Errors (${errors.length}) ---`, ...errors] : []),
    '',
    '--- End of Debug Log ---',
  ];
  return `${lines.join('\n')}\n`;
}
