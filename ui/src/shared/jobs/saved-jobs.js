// @ts-check
// Saved jobs: the record (never a password or token), and saving it with the
// passwords in the credential vault, which are removed again when the record
// itself cannot be saved.
import { randomBase36 } from './job-record.js';

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** The version of the saved options; older records get `avoidDuplicates` off when loaded. */
export const OPTIONS_VERSION = 2;

/** @param {Record<string, any>} account */
function accountRecord(account) {
  return {
    email: account.email ?? '',
    imapHost: account.imapHost ?? '',
    imapPort: account.imapPort ?? 993,
    encryption: account.encryption ?? 'SSL/TLS',
    username: account.username ?? '',
    authMethod: account.authMethod ?? 'password',
    ...(account.skipCertCheck === true ? { skipCertCheck: true } : {}),
  };
}

/**
 * @param {WizardState} state @param {string} name @param {boolean} credentialsSaved
 * @param {{id?: string, createdAt?: string, now?: Date}} [existing]
 */
export function savedJobRecord(state, name, credentialsSaved, { id, createdAt, now = new Date() } = {}) {
  const stamp = now.toISOString();
  return {
    id: id ?? `profile_${now.getTime()}_${randomBase36(6)}`,
    name,
    createdAt: createdAt ?? stamp,
    updatedAt: stamp,
    jobType: state.jobType,
    sourceProvider: state.sourceProvider,
    destinationProvider: state.destinationProvider,
    sourceAccount: accountRecord(state.sourceAccount),
    destinationAccount: accountRecord(state.destinationAccount),
    localDestination: {
      folderPath: state.localDestination.folderPath,
      format: state.localDestination.format,
      packaging: state.localDestination.packaging,
    },
    jobOptions: state.jobOptions,
    optionsVersion: OPTIONS_VERSION,
    credentialsSaved,
  };
}

/** @param {Record<string, any>} account */
const storablePassword = (account) => (account.authMethod === 'oauth2' || !account.password ? null : String(account.password));

/**
 * Saves the job as a new saved job, or over `existing` (same id, its creation time kept).
 * @param {{state: WizardState, name: string, savePasswords: boolean,
 *   invoke: (command: string, args?: Record<string, unknown>) => Promise<any>, now?: Date,
 *   existing?: {id: string, createdAt?: string}}} input
 * @returns {Promise<{profile: Record<string, any>, passwordsStored: boolean, passwordError: string | null}>}
 */
export async function saveJob({ state, name, savePasswords, invoke, now = new Date(), existing }) {
  const id = existing?.id ?? `profile_${now.getTime()}_${randomBase36(6)}`;
  let stored = false;
  /** @type {string | null} */
  let passwordError = null;
  if (savePasswords) {
    /** @type {[string, import('../wizard/records.js').Account][]} */
    const sides = [['source', state.sourceAccount]];
    if (state.jobType === 'migration') sides.push(['destination', state.destinationAccount]);
    for (const [key, account] of sides) {
      const password = storablePassword(account);
      if (!password) continue;
      try {
        await invoke('store_credential', { profileId: id, key, password, masterPassword: null });
        stored = true;
      } catch (failure) {
        passwordError ??= String(failure);
      }
    }
  }
  const profile = savedJobRecord(state, name, stored, { id, createdAt: existing?.createdAt, now });
  try {
    await invoke('db_save_profile', { id, name, dataJson: JSON.stringify(profile) });
  } catch (failure) {
    if (stored) await invoke('delete_profile_credentials', { profileId: id }).catch(() => {});
    throw failure;
  }
  return { profile, passwordsStored: stored, passwordError };
}

/**
 * When a saved job was first saved, from its stored record; undefined when unknown.
 * @param {string} id @param {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 * @returns {Promise<string | undefined>}
 */
export async function savedJobCreatedAt(id, invoke) {
  try {
    const rows = await invoke('db_load_profiles');
    const row = (Array.isArray(rows) ? rows : []).find((candidate) => candidate?.id === id);
    const data = typeof row?.data === 'string' ? JSON.parse(row.data) : row?.data;
    return typeof data?.createdAt === 'string' ? data.createdAt : undefined;
  } catch {
    return undefined;
  }
}
