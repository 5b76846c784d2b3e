// @ts-check
// Finding the IMAP server of a typed address: the built-in domain table,
// then the native look-up of the domain's mail servers, then the public
// autoconfiguration directory, then the native guess of usual server names.
// Every failure or time-out counts as "not found".
import { presetById } from '../providers/catalogue.js';
import { domainOf, presetForAddress } from '../providers/domains.js';
import { lookUpAutoconfig } from './autoconfig.js';

/** Time one native look-up may take, in milliseconds. */
export const DISCOVERY_TIMEOUT_MS = 15000;

/** Pauses of the progress display, in milliseconds. */
export const PAUSES = { start: 400, tableHit: 600, found: 500, notFound: 1000 };

/** Texts of the three progress lines, after "source." or "dest.". */
export const LINE_KEYS = ['checkEmailAddress', 'lookupMxRecords', 'detectImapServer'];

/** @typedef {'pending' | 'running' | 'done' | 'failed'} LineState */
/**
 * @typedef {{kind: 'preset', presetId: string}
 *   | {kind: 'server', imapHost: string, imapPort: number, encryption: string, fromDirectory: string | null}
 *   | {kind: 'none'}} Discovered
 */

/**
 * @template T
 * @param {Promise<T>} promise
 * @param {number} ms
 * @returns {Promise<T>}
 */
function withTimeout(promise, ms) {
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('Discovery timed out')), ms);
  });
  return /** @type {Promise<T>} */ (Promise.race([promise, timeout])).finally(() => clearTimeout(timer));
}

/**
 * @param {any} answer a `discover_provider` answer
 * @returns {string | null} its preset id, when the catalogue has it
 */
function presetOf(answer) {
  const id = answer?.found ? answer.providerId : null;
  return typeof id === 'string' && presetById(id) ? id : null;
}

/**
 * Runs the whole look-up, reporting the three progress lines as they change.
 * @param {string} email a trimmed address with an "@"
 * @param {{invoke: (command: string, args?: Record<string, unknown>) => Promise<any>, fetchFn: typeof fetch,
 *   sleep: (ms: number) => Promise<void>, onLines: (lines: LineState[]) => void, service?: string,
 *   timeoutMs?: number}} deps
 * @returns {Promise<Discovered>}
 */
export async function discoverAccount(email, { invoke, fetchFn, sleep, onLines, service, timeoutMs = DISCOVERY_TIMEOUT_MS }) {
  onLines(['running', 'pending', 'pending']);
  await sleep(PAUSES.start);
  const fromTable = presetForAddress(email);
  if (fromTable) {
    onLines(['done', 'done', 'done']);
    await sleep(PAUSES.tableHit);
    return { kind: 'preset', presetId: fromTable };
  }
  onLines(['done', 'running', 'pending']);
  let threw = false;
  /** @type {string[]} */
  let mxHosts = [];
  /** @type {Discovered} */
  let found = { kind: 'none' };
  try {
    const answer = await withTimeout(invoke('discover_provider', { email, guess: false }), timeoutMs);
    mxHosts = Array.isArray(answer?.mxHosts) ? answer.mxHosts.filter((host) => typeof host === 'string') : [];
    const presetId = presetOf(answer);
    if (presetId) found = { kind: 'preset', presetId };
  } catch {
    threw = true;
  }
  if (found.kind === 'none') {
    onLines(['done', threw ? 'failed' : 'done', 'running']);
    const directory = await lookUpAutoconfig(domainOf(email), mxHosts, fetchFn, service);
    if (directory && 'presetId' in directory) found = { kind: 'preset', presetId: directory.presetId };
    else if (directory) {
      const server = /** @type {import('./autoconfig.js').Server & {domain: string}} */ (directory);
      found = { kind: 'server', ...serverOf(server), fromDirectory: server.domain };
    }
  }
  if (found.kind === 'none') {
    try {
      const answer = await withTimeout(invoke('discover_provider', { email, guess: true }), timeoutMs);
      const presetId = presetOf(answer);
      if (presetId) found = { kind: 'preset', presetId };
      else if (answer?.found && typeof answer.imapHost === 'string' && answer.imapHost.trim()) {
        found = { kind: 'server', ...serverOf(answer), fromDirectory: null };
      }
    } catch {
      threw = true;
    }
  }
  if (found.kind !== 'none') {
    onLines(['done', 'done', 'done']);
    await sleep(PAUSES.found);
    return found;
  }
  onLines(['done', threw ? 'failed' : 'done', 'failed']);
  await sleep(PAUSES.notFound);
  return found;
}

/**
 * Server settings with the usual defaults for what is missing.
 * @param {{imapHost: string, imapPort?: number | null, encryption?: string | null}} answer
 * @returns {{imapHost: string, imapPort: number, encryption: string}}
 */
function serverOf(answer) {
  const port = Number(answer.imapPort);
  return {
    imapHost: answer.imapHost.trim(),
    imapPort: Number.isInteger(port) && port >= 1 && port <= 65535 ? port : 993,
    encryption: answer.encryption === 'STARTTLS' || answer.encryption === 'None' ? answer.encryption : 'SSL/TLS',
  };
}
