// @ts-check
// Unpacks an encrypted archive into a folder the user chooses, with its
// password or, when that is forgotten, its recovery code.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { countText } from '../../shared/i18n/lookup.js';
import { lastComponent } from '../../shared/jobs/packaging-rules.js';
import {
  decryptPercent,
  decryptProgressOf,
  isWrongPasswordOrDamaged,
  skippedOf,
  skippedText,
} from '../../shared/recovery/decrypt-result.js';
import { RecoveryLookup, useRecoveryLookup } from '../../shared/recovery/RecoveryLookup.jsx';
import { useBridge } from '../bridge-context.js';
import { useText, useWizard } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

/** How long the success stays before the dialog closes, in milliseconds. */
const CLOSE_AFTER_MS = 2000;

const selectLocale = (/** @type {WizardState} */ state) => state.locale;

/** @param {{vaultPath: string, onClose: () => void}} props */
export function DecryptDialog({ vaultPath, onClose }) {
  const t = useText();
  const bridge = /** @type {any} */ (useBridge());
  const locale = useWizard(selectLocale);
  const [password, setPassword] = useState('');
  const [visible, setVisible] = useState(false);
  const [working, setWorking] = useState(false);
  const [progress, setProgress] = useState(/** @type {{bytesDone: number, bytesTotal: number, files: number} | null} */ (null));
  const [outcome, setOutcome] = useState(/** @type {{tone: 'success' | 'error', text: string, skipped?: string} | null} */ (null));
  const closeTimer = useRef(0);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  const lookup = useRecoveryLookup({
    vaultPath,
    invoke: bridge.invoke,
    describe: (failure) => errorText(failure, locale),
    onPassword: setPassword,
  });

  const decrypt = async () => {
    if (!password || working) return;
    setOutcome(null);
    const chosen = await bridge
      .plugin('dialog|open', { directory: true, multiple: false, title: t('settings.chooseOutputFolder') })
      .catch(() => null);
    const outputDir = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof outputDir !== 'string' || !outputDir) return;
    setWorking(true);
    setProgress(null);
    const stop = bridge.listen('decrypt-progress', (/** @type {{payload: unknown}} */ { payload }) => {
      const next = decryptProgressOf(payload);
      if (next) setProgress(next);
    });
    try {
      const answer = await bridge.invoke('decrypt_encrypted_archive', { vaultPath, outputDir, password });
      const skipped = skippedOf(answer);
      setPassword('');
      if (skipped.count > 0) {
        setOutcome({ tone: 'success', text: t('settings.decryptedSuccess'), skipped: skippedText(skipped, locale) });
      } else {
        setOutcome({ tone: 'success', text: t('settings.decryptedSuccess') });
        closeTimer.current = window.setTimeout(onClose, CLOSE_AFTER_MS);
      }
    } catch (failure) {
      const message = String(failure);
      setOutcome({
        tone: 'error',
        text: isWrongPasswordOrDamaged(message) ? t('settings.wrongPasswordOrCorrupted') : errorText(failure, locale),
      });
    } finally {
      stop();
      setWorking(false);
    }
  };
  const typed = (/** @type {string} */ value) => {
    if (lookup.takePasted(value)) setPassword('');
    else setPassword(value);
  };
  const percent = progress && decryptPercent(progress);
  const done = outcome?.tone === 'success';

  return (
    <div class="dialog-backdrop">
      <div class="dialog decrypt-dialog" role="dialog" aria-modal="true" aria-labelledby="decrypt-title" data-dialog="decrypt">
        <h2 id="decrypt-title">{t('settings.decryptArchiveTitle')}</h2>
        <p class="dialog-file" data-field="vault-name">
          {lastComponent(vaultPath)}
        </p>
        {!done && (
          <>
            <label class="field">
              {t('settings.password')}
              <span class="input-with-button">
                <input
                  type={visible ? 'text' : 'password'}
                  data-field="decrypt-password"
                  autocomplete="off"
                  value={password}
                  disabled={working}
                  onInput={(event) => typed(/** @type {HTMLInputElement} */ (event.currentTarget).value)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter' && !event.isComposing) decrypt();
                  }}
                />
                <button
                  type="button"
                  class="inline-button"
                  aria-pressed={visible}
                  aria-label={t(visible ? 'a11y.hideArchivePassword' : 'a11y.showArchivePassword')}
                  onClick={() => setVisible(!visible)}
                >
                  {visible ? '◉' : '◎'}
                </button>
              </span>
            </label>
            <RecoveryLookup lookup={lookup} vaultPath={vaultPath} disabled={working} t={t} />
          </>
        )}
        {working && (
          <div class="decrypt-progress" data-field="decrypt-progress">
            {percent !== null && <progress max={100} value={percent} />}
            {progress && <p class="hint">{`${percent ?? 0} % · ${countText('settings.decryptFiles', progress.files, locale)}`}</p>}
          </div>
        )}
        {outcome && (
          <p
            class={`notice notice-${outcome.tone}`}
            data-field="decrypt-outcome"
            data-tone={outcome.tone}
            role={outcome.tone === 'error' ? 'alert' : 'status'}
          >
            {outcome.text}
          </p>
        )}
        {outcome?.skipped && (
          <p class="hint" data-field="decrypt-skipped">
            {outcome.skipped}
          </p>
        )}
        <div class="dialog-buttons">
          {done ? (
            <button type="button" class="primary" data-action="decrypt-close" onClick={onClose}>
              {t('dialog.ok')}
            </button>
          ) : (
            <>
              <button type="button" data-action="decrypt-cancel" disabled={working} onClick={onClose}>
                {t('settings.cancel')}
              </button>
              <button type="button" class="primary" data-action="decrypt" disabled={working || !password} onClick={decrypt}>
                {t(working ? 'settings.decrypting' : 'settings.decrypt')}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
