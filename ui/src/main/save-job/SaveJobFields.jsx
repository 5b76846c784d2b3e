// @ts-check
// The name and passwords choice of a job about to be saved, and how the save went.
import { useText } from '../wizard-context.js';
import { VaultProblem } from '../panels/VaultProblem.jsx';

/**
 * @param {{saving: import('./use-job-save.js').JobSave,
 *   labels: {name: string, credentials: string, placeholder?: string}}} props dictionary keys of the labels
 */
export function SaveJobFields({ saving, labels }) {
  const t = useText();
  return (
    <>
      <label class="field">
        {t(labels.name)}
        <input
          type="text"
          data-field="profile-name"
          value={saving.name}
          placeholder={labels.placeholder && t(labels.placeholder)}
          onInput={(event) => saving.setName(event.currentTarget.value)}
        />
      </label>
      <label class="switch-row">
        <input
          type="checkbox"
          data-field="save-credentials"
          checked={saving.withPasswords}
          onChange={(event) => saving.setWithPasswords(event.currentTarget.checked)}
        />
        {t(labels.credentials)}
      </label>
      {saving.problem && (
        <p class="notice notice-error" data-field="save-problem" role="alert">
          {saving.problem}
        </p>
      )}
      {saving.vaultKind && <VaultProblem kind={saving.vaultKind} />}
      {saving.saved && <p class="notice notice-success" data-field="save-done" role="status">{`✓ ${t('wizard.profileSaved')}`}</p>}
    </>
  );
}
