// @ts-check
// The box shown where the password vault cannot be used: what is wrong and
// the way out, resetting it.
import { vaultProblemKey } from '../../shared/errors/vault-problem.js';
import { useText } from '../wizard-context.js';
import { VaultReset } from './VaultReset.jsx';

/** @param {{kind: import('../../shared/errors/vault-problem.js').VaultProblemKind}} props */
export function VaultProblem({ kind }) {
  const t = useText();
  return (
    <div class="notice notice-warning vault-problem" data-notice="vault-problem" data-kind={kind}>
      <p>{t(vaultProblemKey(kind))}</p>
      <VaultReset withDescription={false} />
    </div>
  );
}
