// @ts-check
// The recovery look-up of both archive dialogs (the main window's and the
// explorer's): a recovery code, typed or pasted, is turned into the
// archive's password by the recovery file next to the archive.
import { useRef, useState } from 'preact/hooks';
import { CODE_PLACEHOLDER, displayCode, findCode, isCompleteCode, recoveryErrorKey, recoveryFileName } from './recovery-code.js';

/**
 * @typedef {{open: boolean, code: string, checking: boolean, note: {tone: 'ok' | 'error' | 'info', key?: string, text?: string} | null,
 *   show: () => void, hide: () => void, type: (value: string) => void, use: () => Promise<void>,
 *   takePasted: (value: string) => boolean}} RecoveryLookupState
 */

/**
 * @param {{vaultPath: string, invoke: (command: string, args?: Record<string, unknown>) => Promise<any>,
 *   describe: (failure: unknown) => string, onPassword: (password: string) => void}} input
 *   `describe` gives the sentence of a failure that is not the recovery file's own
 * @returns {RecoveryLookupState}
 */
export function useRecoveryLookup({ vaultPath, invoke, describe, onPassword }) {
  const [open, setOpen] = useState(false);
  const [code, setCode] = useState('');
  const [checking, setChecking] = useState(false);
  const [note, setNote] = useState(/** @type {RecoveryLookupState['note']} */ (null));
  // Only the newest of overlapping look-ups is applied.
  const latest = useRef(0);

  const use = async () => {
    const request = ++latest.current;
    if (!isCompleteCode(code)) {
      setNote({ tone: 'error', key: 'decrypt.recoveryWrong' });
      return;
    }
    setChecking(true);
    setNote(null);
    try {
      const password = await invoke('read_recovery_password', { vaultPath, code: displayCode(code) });
      if (request !== latest.current) return;
      onPassword(String(password));
      setOpen(false);
      setCode('');
      setNote({ tone: 'ok', key: 'decrypt.recoveryFilled' });
    } catch (failure) {
      if (request !== latest.current) return;
      const key = recoveryErrorKey(String(failure));
      setNote(key ? { tone: 'error', key } : { tone: 'error', text: describe(failure) });
    } finally {
      if (request === latest.current) setChecking(false);
    }
  };
  return {
    open,
    code,
    checking,
    note,
    show: () => {
      setOpen(true);
      setNote(null);
    },
    hide: () => {
      latest.current += 1;
      setOpen(false);
      setChecking(false);
      setNote(null);
    },
    type: (value) => setCode(displayCode(value)),
    use,
    takePasted: (value) => {
      const found = findCode(value);
      if (!found) return false;
      setOpen(true);
      setCode(found);
      setNote({ tone: 'info', key: 'decrypt.recoveryDetected' });
      return true;
    },
  };
}

/**
 * @param {{lookup: RecoveryLookupState, vaultPath: string, disabled?: boolean,
 *   t: (key: string, values?: Record<string, string | number>) => string}} props
 */
export function RecoveryLookup({ lookup, vaultPath, disabled = false, t }) {
  const noteText = lookup.note && (lookup.note.text ?? t(lookup.note.key ?? '', { file: recoveryFileName(vaultPath) }));
  const onKey = (/** @type {KeyboardEvent} */ event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter' && isCompleteCode(lookup.code) && !lookup.checking) {
      event.preventDefault();
      lookup.use();
    } else if (event.key === 'Escape') {
      event.stopPropagation();
      lookup.hide();
    }
  };
  return (
    <div class="recovery-lookup" data-recovery={lookup.open ? 'open' : 'closed'}>
      {lookup.open ? (
        <>
          <label class="field">
            {t('decrypt.recoveryLabel')}
            <input
              type="text"
              data-field="recovery-code"
              class="recovery-code-input"
              autocomplete="off"
              spellcheck={false}
              placeholder={CODE_PLACEHOLDER}
              value={lookup.code}
              disabled={disabled || lookup.checking}
              onInput={(event) => lookup.type(/** @type {HTMLInputElement} */ (event.currentTarget).value)}
              onKeyDown={onKey}
            />
          </label>
          <div class="button-row">
            <button type="button" data-action="recovery-back" onClick={lookup.hide}>
              {t('decrypt.recoveryBack')}
            </button>
            <button
              type="button"
              class="primary"
              data-action="recovery-use"
              disabled={disabled || lookup.checking || !isCompleteCode(lookup.code)}
              onClick={() => lookup.use()}
            >
              {t(lookup.checking ? 'decrypt.recoveryChecking' : 'decrypt.recoveryUse')}
            </button>
          </div>
        </>
      ) : (
        <button type="button" class="link" data-action="recovery-forgot" disabled={disabled} onClick={lookup.show}>
          {t('decrypt.forgot')}
        </button>
      )}
      {noteText && (
        <p
          class={`notice notice-${lookup.note?.tone === 'error' ? 'error' : lookup.note?.tone === 'ok' ? 'success' : 'info'}`}
          data-field="recovery-note"
          role={lookup.note?.tone === 'error' ? 'alert' : 'status'}
        >
          {noteText}
        </p>
      )}
    </div>
  );
}
