// @ts-check
// Loading a saved job: its record into the wizard, with the passwords read
// back from the credential vault.
import { vaultProblemOf } from '../errors/vault-problem.js';
import { defaultJobOptions, newAccount, newJob } from '../wizard/records.js';
import { setJobSaved } from '../wizard/wizard-actions.js';

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** @param {Record<string, any> | undefined} saved */
function accountOf(saved) {
  return { ...newAccount(), ...(saved ?? {}), password: '', authMethod: saved?.authMethod ?? 'password', oauthAccessToken: undefined };
}

/**
 * The passwords stored for a saved job; a side that cannot be read stays
 * empty, and the first vault problem met is kept.
 * @param {Record<string, any>} job
 * @param {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 */
export async function readPasswords(job, invoke) {
  /** @type {{source: string, destination: string, problem: import('../errors/vault-problem.js').VaultProblemKind | null}} */
  const read = { source: '', destination: '', problem: null };
  if (!job.credentialsSaved) return read;
  for (const key of /** @type {const} */ (['source', 'destination'])) {
    try {
      const password = await invoke('load_credential', { profileId: job.id, key, masterPassword: null });
      if (typeof password === 'string') read[key] = password;
    } catch (failure) {
      read.problem ??= vaultProblemOf(failure);
    }
  }
  return read;
}

/**
 * @param {WizardState} state the wizard now
 * @param {Record<string, any>} job the saved record
 * @param {{source: string, destination: string, problem?: import('../errors/vault-problem.js').VaultProblemKind | null}} passwords
 */
export function loadedState(state, job, passwords) {
  const source = { ...accountOf(job.sourceAccount), password: passwords.source };
  const destination = { ...accountOf(job.destinationAccount), password: passwords.destination };
  const options = {
    ...defaultJobOptions(),
    ...Object.fromEntries(Object.entries(job.jobOptions ?? {}).filter(([, value]) => value !== undefined)),
  };
  if (!(job.optionsVersion >= 2)) options.avoidDuplicates = false;
  const move = job.jobType === 'migration';
  const needs = (/** @type {Record<string, any>} */ account) =>
    Boolean(job.credentialsSaved) && Boolean(account.imapHost) && account.authMethod !== 'oauth2' && !account.password;
  const next = {
    ...state,
    ...newJob(),
    currentStep: state.currentStep,
    jobType: job.jobType,
    sourceProvider: job.sourceProvider ?? 'generic',
    destinationProvider: job.destinationProvider ?? 'generic',
    sourceAccount: source,
    destinationAccount: destination,
    localDestination: { ...state.localDestination, ...(job.localDestination ?? {}), freshFolder: false },
    jobOptions: options,
    credentialNotice: {
      source: needs(source),
      destination: move && needs(destination),
      ...(passwords.problem ? { vault: passwords.problem } : {}),
    },
  };
  return setJobSaved(next, true, { id: job.id, name: job.name });
}
