// @ts-check
// Takes over an account from a saved job, with its saved password.
import { vaultProblemOf } from '../../shared/errors/vault-problem.js';
import { useEffect, useId, useState } from 'preact/hooks';
import { accountFromSaved, savedAccounts, savedJobsOf } from '../../shared/wizard/saved-accounts.js';
import { accountIdentity } from '../../shared/wizard/wizard-actions.js';
import { useBridge } from '../bridge-context.js';
import { useMounted } from '../use-after-unmount.js';
import { useText, useWizardStore } from '../wizard-context.js';
import { ACCOUNT_SIDES } from './account-sides.js';

/** Counts the uses per side: a password read for an older use is dropped. */
const USES = { source: 0, destination: 0 };

/**
 * @param {{side: 'source' | 'destination', onApplied: () => void}} props
 */
export function SavedAccountPicker({ side: sideName, onApplied }) {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const id = useId();
  const side = ACCOUNT_SIDES[sideName];
  const [jobs, setJobs] = useState(/** @type {Record<string, any>[]} */ ([]));
  const [chosen, setChosen] = useState('');
  const [announced, setAnnounced] = useState(/** @type {string | null} */ (null));

  useEffect(() => {
    let current = true;
    bridge
      .invoke('db_load_profiles')
      .then((rows) => current && setJobs(savedJobsOf(rows)))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [bridge]);

  const entries = savedAccounts(jobs, store.get()[side.other]);
  if (!entries.length) return null;

  const apply = async () => {
    const entry = entries.find((candidate) => candidate.key === chosen);
    if (!entry) return;
    const run = ++USES[sideName];
    const account = accountFromSaved(entry, store.get()[side.account]);
    store.update((s) => ({
      ...side.setAccount(s, account),
      [side.account]: account,
      [side.provider]: entry.providerId,
      [side.ok]: null,
      preflightResult: null,
    }));
    onApplied();
    if (entry.browserSignIn) {
      setAnnounced(t('saved.appliedSignIn'));
      return;
    }
    /** @type {string} */
    let password = '';
    /** @type {import('../../shared/errors/vault-problem.js').VaultProblemKind | null} */
    let vaultProblem = null;
    try {
      password = String((await bridge.invoke('load_credential', { profileId: entry.jobId, key: sideName, masterPassword: null })) ?? '');
    } catch (failure) {
      vaultProblem = vaultProblemOf(failure);
    }
    // The step may have changed its mode meanwhile; the store takes the
    // answer as long as it belongs to this use and this account.
    if (run !== USES[sideName]) return;
    const now = store.get()[side.account];
    if (accountIdentity(now) !== accountIdentity(account)) return;
    if (password && !now.password) {
      store.update((s) => side.setAccount(s, { password }));
      if (mounted.current) setAnnounced(t('saved.applied'));
    } else if (!now.password) {
      store.update((s) => ({
        ...s,
        credentialNotice: { ...s.credentialNotice, [sideName]: true, ...(vaultProblem ? { vault: vaultProblem } : {}) },
      }));
    }
  };

  const label = (/** @type {import('../../shared/wizard/saved-accounts.js').SavedAccount} */ entry) =>
    `${entry.jobLabel.name || t(`jobType.${entry.jobLabel.jobType}`)} · ${t(
      entry.side === 'source' ? 'saved.optionSource' : 'saved.optionDestination',
      { email: entry.email },
    )}`;
  const chosenEntry = entries.find((entry) => entry.key === chosen);
  return (
    <div class="saved-picker">
      <label for={id}>{t('saved.title')}</label>
      <div class="inline-row">
        <select id={id} data-field="saved-account" value={chosen} onChange={(event) => setChosen(event.currentTarget.value)}>
          <option value="">{t('saved.choose')}</option>
          {[...new Set(entries.map((entry) => entry.jobId))].map((jobId) => (
            <optgroup key={jobId} label={entries.find((entry) => entry.jobId === jobId)?.jobLabel.name || t('saved.title')}>
              {entries
                .filter((entry) => entry.jobId === jobId)
                .map((entry) => (
                  <option key={entry.key} value={entry.key}>
                    {label(entry)}
                  </option>
                ))}
            </optgroup>
          ))}
        </select>
        <button type="button" data-action="use-saved" disabled={!chosen} onClick={apply}>
          {t('saved.use')}
        </button>
      </div>
      <p class="field-hint">{chosenEntry?.browserSignIn ? t('saved.signInFirst') : t('saved.hint')}</p>
      {announced && (
        <p class="notice notice-success" role="status">
          {announced}
        </p>
      )}
    </div>
  );
}
