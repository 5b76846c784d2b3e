// @ts-check
// Whether a failure is the credential vault's own problem, and which.

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** @typedef {'keystore-missing' | 'damaged'} VaultProblemKind */

/**
 * @param {unknown} failure
 * @returns {VaultProblemKind | null}
 */
export function vaultProblemOf(failure) {
  const found = /VAULT_UNAVAILABLE:\s*([\w-]*)/.exec(String(failure));
  if (!found) return null;
  return found[1] === 'keystore-missing' ? 'keystore-missing' : 'damaged';
}

/** @param {VaultProblemKind} kind @returns {string} the dictionary key of its sentence */
export const vaultProblemKey = (kind) => (kind === 'keystore-missing' ? 'errors.vaultKeystoreMissing' : 'errors.vaultDamaged');

/**
 * The wizard without the vault problem on its password notice.
 * @param {WizardState} state
 */
export function withoutVaultProblem(state) {
  const { vault, ...notice } = state.credentialNotice;
  return vault === undefined ? state : { ...state, credentialNotice: notice };
}
