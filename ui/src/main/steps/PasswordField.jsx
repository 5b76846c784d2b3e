// @ts-check
// The password, hidden unless the user asks to see it.
import { useState } from 'preact/hooks';
import { Field } from '../controls/Field.jsx';
import { useText } from '../wizard-context.js';

/**
 * @param {{value: string, problem: string | null, onInput: (typed: string) => void, onBlur: () => void}} props
 */
export function PasswordField({ value, problem, onInput, onBlur }) {
  const t = useText();
  const [shown, setShown] = useState(false);
  return (
    <Field label={t('account.password')} hint={t('account.passwordHint')} problem={problem}>
      {(id, describedBy) => (
        <div class="input-with-button">
          <input
            id={id}
            type={shown ? 'text' : 'password'}
            data-field="password"
            autocomplete="current-password"
            placeholder={t('placeholder.password')}
            aria-describedby={describedBy}
            value={value}
            onInput={(event) => onInput(event.currentTarget.value)}
            onBlur={onBlur}
          />
          <button
            type="button"
            class="inline-button"
            aria-pressed={shown}
            aria-label={shown ? t('a11y.hidePassword') : t('a11y.showPassword')}
            onClick={() => setShown(!shown)}
          >
            {shown ? '◉' : '◎'}
          </button>
        </div>
      )}
    </Field>
  );
}
