// @ts-check
// Rules of the running step: the total shown, the time left, the status words
// of the current folder, the folder lines of the log and the three statuses a
// finished job gets (the step, the run log, the history).
import { decodeFolderName } from './mutf7.js';

/** A log line that names the folder being copied: "Folder 2/7: INBOX -> Backup/INBOX — 40 emails". */
const FOLDER_LINE = /^Folder (\d+)\/(\d+): (.+?)(?: -> (.+?))?(?: — .*)?$/;

/** How long the page waits without an answer before it says so, in poll rounds of 500 ms. */
export const STALL_POLLS = 60;

/** The poll period, in milliseconds. */
export const POLL_MS = 500;

/**
 * @param {string} line
 * @returns {{index: number, count: number, name: string, target: string} | null}
 */
export function folderLine(line) {
  const match = FOLDER_LINE.exec(line);
  if (!match) return null;
  const name = decodeFolderName(match[3]);
  return { index: Number(match[1]), count: Number(match[2]), name, target: match[4] ? decodeFolderName(match[4]) : name };
}

/**
 * The folders named by the log so far, in order of appearance, the last one
 * being the folder at work.
 * @param {string[]} lines
 */
export function foldersOfLog(lines) {
  /** @type {Map<string, {index: number, count: number, name: string, target: string}>} */
  const seen = new Map();
  for (const line of lines) {
    const folder = folderLine(line);
    if (folder) {
      seen.delete(folder.name);
      seen.set(folder.name, folder);
    }
  }
  return [...seen.values()];
}

/**
 * What the current-folder field says: a status word of the copier or a folder.
 * "PARSING:<folder>:<count>" splits at the last colon, as folder names may hold colons.
 * @param {string} current
 * @returns {{kind: 'preparing' | 'connecting' | 'parsing' | 'folder' | 'none', folder?: string, count?: number}}
 */
export function currentStatus(current) {
  if (!current) return { kind: 'none' };
  if (current === 'PREPARING') return { kind: 'preparing' };
  if (current === 'CONNECTING') return { kind: 'connecting' };
  if (current.startsWith('PARSING:')) {
    const rest = current.slice('PARSING:'.length);
    const cut = rest.lastIndexOf(':');
    const count = cut < 0 ? 0 : Number(rest.slice(cut + 1));
    return { kind: 'parsing', folder: decodeFolderName(cut < 0 ? rest : rest.slice(0, cut)), count: Number.isFinite(count) ? count : 0 };
  }
  return { kind: 'folder', folder: decodeFolderName(current) };
}

/**
 * The folder named as "now": the progress's own, else the last folder line of the log.
 * @param {{currentFolder?: string, logLines?: string[]}} progress
 */
export function folderNow(progress) {
  const status = currentStatus(progress.currentFolder ?? '');
  const folders = foldersOfLog(progress.logLines ?? []);
  const last = folders.at(-1);
  if (status.kind === 'folder') return { name: status.folder ?? '', index: last?.index ?? 0, count: last?.count ?? 0 };
  return last ? { name: last.name, index: last.index, count: last.count } : null;
}

/**
 * The total shown: a test run that is still going shows the larger of the
 * expected total and the answer's; otherwise the answer's when positive.
 * @param {{expected: number, answered: number, dryRun: boolean, finished: boolean}} input
 */
export function shownTotal({ expected, answered, dryRun, finished }) {
  if (dryRun && !finished && expected > 0) return Math.max(expected, answered);
  return answered > 0 ? answered : expected;
}

/** @param {number} done @param {number} total */
export function percentOf(done, total) {
  return total > 0 ? Math.min(100, Math.round((done / total) * 100)) : 0;
}

/**
 * Seconds left, or null until at least one message and 15 s have passed, or at 100 %.
 * @param {{done: number, total: number, elapsedSeconds: number}} input
 */
export function secondsLeft({ done, total, elapsedSeconds }) {
  if (done < 1 || elapsedSeconds < 15 || total <= 0 || percentOf(done, total) >= 100) return null;
  return (elapsedSeconds / done) * Math.max(0, total - done);
}

/** @param {string[]} errors */
const stoppedByDisk = (errors) => errors.some((error) => error.includes('DISK_FULL:') || error.includes('WRITE_FAILED:'));

/**
 * The status a finished job gets. The run log records the same status as the
 * step, so that a job whose disk ran full after copying is "failed" in both.
 * @param {{errors: string[], processedMessages: number}} progress
 * @returns {'completed' | 'failed'}
 */
export function finishedStatus({ errors, processedMessages }) {
  if (errors.length === 0) return 'completed';
  if (processedMessages === 0 || stoppedByDisk(errors)) return 'failed';
  return 'completed';
}

/**
 * The history's status: cancelled, failed when failed or any error was reported, else completed.
 * @param {string} jobStatus
 * @param {number} errorCount
 */
export function historyStatus(jobStatus, errorCount) {
  if (jobStatus === 'cancelled') return 'cancelled';
  if (jobStatus === 'failed' || errorCount > 0) return 'failed';
  return 'completed';
}

/**
 * An address for the run log: the first character of the local part, then
 * "***", then "@" and the domain.
 * @param {string} address
 */
export function maskAddress(address) {
  const at = address.lastIndexOf('@');
  if (at < 0) return `${address.slice(0, 1)}***`;
  return `${address.slice(0, 1)}***${address.slice(at)}`;
}
