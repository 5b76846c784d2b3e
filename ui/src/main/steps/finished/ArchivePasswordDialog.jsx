// @ts-check
// The password dialog of an encrypted archive: the password twice, its
// strength setting, and the way to continue without encryption. The fields
// are emptied as the password is handed on.
import { useState } from 'preact/hooks';
import { passwordCheck } from '../../../shared/jobs/packaging-rules.js';
import { useText } from '../../wizard-context.js';

/**
 * @param {{large: boolean, onEncrypt: (password: string, strength: string) => void, onSkip: () => void}} props
 *   `large`: the job moved enough data for the large-archive hint
 */
export function ArchivePasswordDialog({ large, onEncrypt, onSkip }) {
  const t = useText();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [shown, setShown] = useState(false);
  const [strength, setStrength] = useState('standard');
  const entered = passwordCheck(password, confirmation);
  return (
    <div class="password-dialog" data-dialog="archive-password">
      <h2>{t('finished.setPassword')}</h2>
      <p class="hint">{t('finished.passwordDesc')}</p>
      {large && <p class="hint">{t('finished.largeArchiveHint')}</p>}
      <label>
        {t('finished.password')}
        <input
          type={shown ? 'text' : 'password'}
          data-field="archive-password"
          autocomplete="new-password"
          value={password}
          onInput={(event) => setPassword(event.currentTarget.value)}
        />
      </label>
      <label>
        {t('finished.confirmPassword')}
        <input
          type={shown ? 'text' : 'password'}
          data-field="archive-password-confirm"
          autocomplete="new-password"
          value={confirmation}
          onInput={(event) => setConfirmation(event.currentTarget.value)}
        />
      </label>
      <label class="switch-row">
        <input type="checkbox" checked={shown} onChange={(event) => setShown(event.currentTarget.checked)} />
        {t('a11y.showPassword')}
      </label>
      {entered.hint && (
        <p class={entered.ok ? 'hint ok' : 'hint'} data-field="password-hint">
          {t(entered.hint)}
        </p>
      )}
      <fieldset class="strength">
        <legend>{t('finished.encryptionStrength')}</legend>
        {[
          ['standard', 'Standard', 'finished.kdfStandardDesc'],
          ['strong', t('finished.kdfStrongLabel'), 'finished.kdfStrongDesc'],
          ['maximum', t('finished.kdfMaxLabel'), 'finished.kdfMaxDesc'],
        ].map(([value, label, description]) => (
          <label key={value} class="radio-row">
            <input
              type="radio"
              name="strength"
              value={value}
              data-strength={value}
              checked={strength === value}
              onChange={() => setStrength(value)}
            />
            <span>
              <strong>{label}</strong> <span class="hint">{t(description)}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <div class="button-row">
        <button type="button" data-action="skip-encryption" onClick={onSkip}>
          {t('finished.continueWithout')}
        </button>
        <button type="button" class="primary" data-action="encrypt" disabled={!entered.ok} onClick={() => onEncrypt(password, strength)}>
          {t('finished.encrypt')}
        </button>
      </div>
    </div>
  );
}
