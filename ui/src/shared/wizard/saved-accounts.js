// @ts-check
// Accounts of saved jobs that can be taken over into a step, and the
// account record taking one over gives.
import { presetById } from '../providers/catalogue.js';
import { ENCRYPTIONS, isValidPort } from './account-rules.js';
import { accountIdentity } from './wizard-actions.js';

/**
 * @typedef {{key: string, jobId: string, jobLabel: {name: string, jobType: string}, side: 'source' | 'destination',
 *   email: string, account: Record<string, any>, providerId: string, browserSignIn: boolean}} SavedAccount
 */

/**
 * The saved jobs of `db_load_profiles` rows, newest first; unreadable rows are skipped.
 * @param {unknown} rows
 * @returns {Record<string, any>[]}
 */
export function savedJobsOf(rows) {
  if (!Array.isArray(rows)) return [];
  const jobs = [];
  for (const row of rows) {
    try {
      const data = typeof row?.data === 'string' ? JSON.parse(row.data) : row?.data;
      if (data && typeof data === 'object') jobs.push(data);
    } catch {
      // a damaged row is not offered
    }
  }
  return jobs.sort((a, b) => String(b.updatedAt ?? '').localeCompare(String(a.updatedAt ?? '')));
}

/**
 * @param {Record<string, any> | undefined} account
 * @param {string} providerId
 * @returns {boolean}
 */
function browserSignIn(account, providerId) {
  return account?.authMethod === 'oauth2' && Boolean(presetById(providerId)?.supportsOAuth);
}

/**
 * The accounts a step may offer.
 * @param {Record<string, any>[]} jobs saved jobs, newest first
 * @param {Record<string, any>} otherSide the other step's current account
 * @returns {SavedAccount[]}
 */
export function savedAccounts(jobs, otherSide) {
  const otherIdentity = otherSide && (otherSide.imapHost || otherSide.email) ? accountIdentity(otherSide) : null;
  /** @type {SavedAccount[]} */
  const entries = [];
  for (const job of jobs) {
    /** @type {('source' | 'destination')[]} */
    const sides = job.jobType === 'migration' ? ['source', 'destination'] : ['source'];
    for (const side of sides) {
      const account = job[`${side}Account`];
      const providerId = String(job[`${side}Provider`] ?? 'generic');
      const email = String(account?.email || account?.username || '').trim();
      if (!account || !String(account.imapHost ?? '').trim() || !email) continue;
      const viaBrowser = browserSignIn(account, providerId);
      if (!job.credentialsSaved && !viaBrowser) continue;
      if (otherIdentity && accountIdentity(account) === otherIdentity) continue;
      entries.push({
        key: `${job.id}:${side}`,
        jobId: String(job.id),
        jobLabel: { name: String(job.name ?? '').trim(), jobType: String(job.jobType ?? '') },
        side,
        email,
        account,
        providerId,
        browserSignIn: viaBrowser,
      });
    }
  }
  return entries;
}

/**
 * The account a saved entry gives, with no password and no token yet.
 * @param {SavedAccount} entry
 * @param {Record<string, any>} current the step's account before
 * @returns {Record<string, any>}
 */
export function accountFromSaved(entry, current) {
  const saved = entry.account;
  const imapHost = String(saved.imapHost ?? '').trim();
  const email = String(saved.email || saved.username || '');
  const sameServer =
    imapHost.toLowerCase() ===
    String(current.imapHost ?? '')
      .trim()
      .toLowerCase();
  return {
    email,
    username: String(saved.username || email),
    imapHost,
    imapPort: isValidPort(saved.imapPort) ? Number(saved.imapPort) : 993,
    encryption: ENCRYPTIONS.includes(saved.encryption) ? saved.encryption : 'SSL/TLS',
    authMethod: entry.browserSignIn ? 'oauth2' : 'password',
    oauthAccessToken: undefined,
    password: '',
    skipCertCheck: Boolean(current.skipCertCheck && sameServer),
  };
}
