// @ts-check
// Rules of the packaging on the finished step: names on a conflict, the
// password's checks and the title of the finished job.
import { dayOf } from './job-record.js';

/** The fewest characters of an archive password, counted as code points. */
export const MIN_PASSWORD_CHARS = 8;

/** From this many characters, two equal fields count as a strong password. */
export const STRONG_PASSWORD_CHARS = 12;

/**
 * The path "Create with date" tries: the folder + "-" + today, then "-2", "-3" on later conflicts.
 * @param {string} folder @param {'zip' | 'qbvault'} extension @param {number} attempt conflicts so far, from 0
 * @param {Date} today
 */
export function keepBothPath(folder, extension, attempt, today = new Date()) {
  return `${folder}-${dayOf(today)}${attempt > 0 ? `-${attempt + 1}` : ''}.${extension}`;
}

/**
 * @param {string} password @param {string} confirmation
 * @returns {{ok: boolean, hint: 'finished.minChars' | 'finished.passwordsMismatch' | 'finished.strongPassword' | null}}
 */
export function passwordCheck(password, confirmation) {
  const length = [...password].length;
  if (length < MIN_PASSWORD_CHARS) return { ok: false, hint: 'finished.minChars' };
  if (password !== confirmation) return { ok: false, hint: confirmation ? 'finished.passwordsMismatch' : null };
  return { ok: true, hint: length >= STRONG_PASSWORD_CHARS ? 'finished.strongPassword' : null };
}

/**
 * The title of the finished job, first that applies.
 * @param {{errors: number, itemsFail: boolean, itemsWarn: boolean, encryptionSkipped: boolean,
 *   zipSkipped: boolean, plainRemains: boolean}} facts
 * @returns {{key: string, tone: 'error' | 'warning' | 'ok'}}
 */
export function finishedTitle(facts) {
  if (facts.errors > 0) return { key: 'finished.withErrors', tone: 'error' };
  if (facts.itemsFail) return { key: 'finished.verifyIssues', tone: 'error' };
  if (facts.encryptionSkipped) return { key: 'finished.notEncryptedTitle', tone: 'warning' };
  if (facts.zipSkipped) return { key: 'finished.zipSkippedTitle', tone: 'warning' };
  if (facts.plainRemains) return { key: 'finished.plainRemainsTitle', tone: 'warning' };
  if (facts.itemsWarn) return { key: 'finished.withWarnings', tone: 'warning' };
  return { key: 'finished.success', tone: 'ok' };
}

/**
 * The reason behind "RECOVERY_NOT_WRITTEN:<reason>", or null for other errors.
 * @param {string} failure
 */
export function recoveryNotWritten(failure) {
  const marker = 'RECOVERY_NOT_WRITTEN:';
  const at = failure.indexOf(marker);
  return at < 0 ? null : failure.slice(at + marker.length).trim();
}

/**
 * The paths the finished step of a local job shows: once the unencrypted
 * folder has been deleted, neither it nor the report inside it exist, so the
 * step points at the archive and at the report kept beside it.
 * @param {{outputDir: string, archivePath: string | null, plainDeleted: boolean, keptReportPath: string | null,
 *   reportPath: string}} facts `reportPath`: the verification's report
 * @returns {{folder: string | null, savedTo: string, reportPath: string}}
 */
export function finishedPaths({ outputDir, archivePath, plainDeleted, keptReportPath, reportPath }) {
  if (plainDeleted && archivePath) return { folder: null, savedTo: archivePath, reportPath: keptReportPath ?? '' };
  return { folder: outputDir, savedTo: outputDir, reportPath };
}

/** @param {string} path */
export const lastComponent = (path) =>
  path
    .replace(/[\\/]+$/, '')
    .split(/[\\/]/)
    .pop() ?? path;
