// @ts-check
// Asks whether a new job type keeps the source account already entered.
import { useEffect, useRef } from 'preact/hooks';
import { useText } from '../wizard-context.js';

/**
 * @param {{email: string, onKeep: () => void, onFresh: () => void, onCancel: () => void}} props
 */
export function SwitchJobDialog({ email, onKeep, onFresh, onCancel }) {
  const t = useText();
  const first = useRef(/** @type {HTMLButtonElement | null} */ (null));
  useEffect(() => first.current?.focus(), []);
  return (
    <div class="dialog-backdrop">
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="switch-title"
        onKeyDown={(event) => {
          if (event.key !== 'Escape') return;
          event.stopPropagation();
          onCancel();
        }}
      >
        <h2 id="switch-title">{t('welcome.switchJobType')}</h2>
        <p>
          {t('welcome.alreadyHaveCredentials')} <strong>{email}</strong>
        </p>
        <p>{t('welcome.keepCredentialsQuestion')}</p>
        <div class="choice-list">
          <button type="button" ref={first} class="choice" data-action="keep-credentials" onClick={onKeep}>
            <span class="choice-title">{t('welcome.keepCredentials')}</span>
            <span class="choice-desc">{t('welcome.keepCredentialsDesc')}</span>
          </button>
          <button type="button" class="choice" data-action="start-fresh" onClick={onFresh}>
            <span class="choice-title">{t('welcome.startFresh')}</span>
            <span class="choice-desc">{t('welcome.startFreshDesc')}</span>
          </button>
        </div>
        <div class="dialog-buttons">
          <button type="button" onClick={onCancel}>
            {t('welcome.cancel')}
          </button>
        </div>
      </div>
    </div>
  );
}
