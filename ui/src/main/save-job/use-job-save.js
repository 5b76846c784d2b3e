// @ts-check
// Saving the job on screen as a new saved job, with or without its passwords:
// the one save path of the header's popover and the finished step's dialog.
import { useEffect, useRef, useState } from 'preact/hooks';
import { vaultProblemOf } from '../../shared/errors/vault-problem.js';
import { saveJob } from '../../shared/jobs/saved-jobs.js';
import { setJobSaved } from '../../shared/wizard/wizard-actions.js';
import { defaultJobName } from '../../shared/wizard/saved-job-key.js';
import { useBridge } from '../bridge-context.js';
import { useText, useWizardStore } from '../wizard-context.js';

/** How long the saved tick stays before the form closes, in milliseconds. */
const CLOSE_AFTER_MS = 1200;

/**
 * @typedef {{name: string, setName: (name: string) => void, withPasswords: boolean,
 *   setWithPasswords: (on: boolean) => void, busy: boolean, problem: string | null,
 *   vaultKind: import('../../shared/errors/vault-problem.js').VaultProblemKind | null,
 *   stored: boolean, saved: boolean, save: () => Promise<void>}} JobSave
 */

/**
 * @param {string} initialName the name the form starts with
 * @param {(saved: boolean) => void} onDone called once the saved tick has been shown
 * @returns {JobSave}
 */
export function useJobSave(initialName, onDone) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [name, setName] = useState(initialName);
  const [withPasswords, setWithPasswords] = useState(true);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState(/** @type {string | null} */ (null));
  const [vaultKind, setVaultKind] = useState(/** @type {JobSave['vaultKind']} */ (null));
  // The job itself was stored (its passwords may not have been).
  const [stored, setStored] = useState(false);
  const [saved, setSaved] = useState(false);
  const closeTimer = useRef(0);
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const save = async () => {
    setBusy(true);
    setProblem(null);
    try {
      const state = store.get();
      const result = await saveJob({
        state,
        name: name.trim() || defaultJobName(state),
        savePasswords: withPasswords,
        invoke: bridge.invoke,
      });
      store.update((s) => setJobSaved(s, true, { id: result.profile.id, name: result.profile.name }));
      setStored(true);
      if (result.passwordError) {
        const kind = vaultProblemOf(result.passwordError);
        setBusy(false);
        setVaultKind(kind);
        setProblem(t(kind ? 'vault.savedWithoutPasswords' : 'vault.storeFailed'));
        return;
      }
      setSaved(true);
      closeTimer.current = window.setTimeout(() => onDone(true), CLOSE_AFTER_MS);
    } catch {
      setBusy(false);
      setProblem(t('profile.saveFailed'));
    }
  };
  return { name, setName, withPasswords, setWithPasswords, busy, problem, vaultKind, stored, saved, save };
}
