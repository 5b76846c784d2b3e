// @ts-check
// The ZIP and encrypted-archive dialogs of the explorer page.
import { useEffect, useRef, useState } from 'preact/hooks';
import { RecoveryLookup, useRecoveryLookup } from '../../shared/recovery/RecoveryLookup.jsx';
import { archiveErrorText } from './explorer-errors.js';
import { textFor } from './text-for.js';

/**
 * @param {{dialog: import('./explorer-actions.js').ArchiveDialog, locale: string,
 *   invoke: (command: string, args?: Record<string, unknown>) => Promise<any>, onUnpack: () => void, onDecrypt: (password: string) => void, onCancel: () => void}} props
 */
export function ArchiveDialog({ dialog, locale, invoke, onUnpack, onDecrypt, onCancel }) {
  const t = textFor(locale);
  const [password, setPassword] = useState('');
  const [visible, setVisible] = useState(false);
  const first = useRef(/** @type {HTMLElement | null} */ (null));
  const lookup = useRecoveryLookup({
    vaultPath: dialog.entry.path,
    invoke,
    describe: (failure) => archiveErrorText(failure, locale),
    onPassword: setPassword,
  });
  useEffect(() => {
    first.current?.focus();
  }, [dialog.entry.path]);
  const zip = dialog.kind === 'zip';
  const onKey = (/** @type {KeyboardEvent} */ e) => {
    if (e.key === 'Escape' && !dialog.working) {
      e.stopPropagation();
      onCancel();
    }
  };
  return (
    <div class="dialog-backdrop">
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="archive-dialog-title"
        id={zip ? 'explorer-zip-dialog' : 'explorer-vault-dialog'}
        onKeyDown={onKey}
      >
        <h2 id="archive-dialog-title">{zip ? t('explorer.zipTitle') : t('settings.openEncryptedArchive')}</h2>
        <p class="dialog-file">{dialog.entry.name}</p>
        <p class="muted">{zip ? t('explorer.zipText') : t('explorer.vaultText')}</p>
        {!zip && (
          <div class="password-row">
            <input
              ref={/** @type {any} */ (first)}
              id="vault-password"
              type={visible ? 'text' : 'password'}
              autocomplete="off"
              value={password}
              aria-label={t('settings.password')}
              placeholder={t('settings.password')}
              disabled={dialog.working}
              onInput={(e) => {
                const value = /** @type {HTMLInputElement} */ (e.currentTarget).value;
                // A recovery code pasted as the password is taken as such.
                setPassword(lookup.takePasted(value) ? '' : value);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.isComposing && password) onDecrypt(password);
              }}
            />
            <button
              type="button"
              class="icon-button"
              aria-label={t(visible ? 'a11y.hideArchivePassword' : 'a11y.showArchivePassword')}
              aria-pressed={visible}
              onClick={() => setVisible(!visible)}
            >
              {visible ? '◉' : '◎'}
            </button>
          </div>
        )}
        {!zip && <RecoveryLookup lookup={lookup} vaultPath={dialog.entry.path} disabled={dialog.working} t={t} />}
        {dialog.working && dialog.progress !== null && <progress max={1} value={dialog.progress} />}
        {dialog.error && (
          <p class="dialog-error" role="alert">
            {dialog.error}
          </p>
        )}
        <div class="dialog-buttons">
          <button type="button" onClick={onCancel} disabled={dialog.working}>
            {t('wizard.cancel')}
          </button>
          {zip ? (
            <button
              type="button"
              class="primary"
              ref={/** @type {any} */ (first)}
              id="zip-unpack"
              disabled={dialog.working}
              onClick={onUnpack}
            >
              {dialog.working ? t('explorer.zipUnpacking') : t('explorer.zipUnpack')}
            </button>
          ) : (
            <button
              type="button"
              class="primary"
              id="vault-decrypt"
              disabled={dialog.working || password === ''}
              onClick={() => onDecrypt(password)}
            >
              {dialog.working ? t('settings.decrypting') : t('settings.decrypt')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
