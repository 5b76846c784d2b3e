// @ts-check
// Leaving the finished step (home, loading a saved job, a new job) while the
// unencrypted folder of a fresh encrypted archive is still there, or while
// its recovery code was neither copied, saved nor printed: asks first.
import { createContext } from 'preact';
import { useContext, useRef, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { lastComponent } from '../../shared/jobs/packaging-rules.js';
import { useText } from '../wizard-context.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

/** @typedef {{folder: string, archive: string, checkOk: boolean}} PlainResult the folder an archive was made from */

/**
 * @typedef {{setPlainResult: (result: PlainResult | null) => void, leave: (action: () => void) => Promise<void>}} LeaveGuard
 */

/** @type {import('preact').Context<LeaveGuard | null>} */
const LeaveGuardContext = createContext(/** @type {LeaveGuard | null} */ (null));
export const LeaveGuardProvider = LeaveGuardContext.Provider;

/** @returns {LeaveGuard} */
export function useLeaveGuard() {
  const guard = useContext(LeaveGuardContext);
  if (!guard) throw new Error('LeaveGuardContext is missing');
  return guard;
}

/** Brings the recovery card back into view with its copy button focused. */
function backToCode() {
  document.getElementById('recovery-card')?.scrollIntoView({ block: 'center' });
  /** @type {HTMLElement | null} */ (document.querySelector('[data-action="recovery-copy"]'))?.focus();
}

/**
 * The guard's state for the main window; `dialog` is rendered by the frame.
 * @param {{invoke: (command: string, args?: Record<string, unknown>) => Promise<any>}} bridge
 * @param {import('../../shared/store.js').Store<WizardState>} store
 * @returns {{guard: LeaveGuard, asking: Asking | null, close: () => void, proceed: () => void, setAsking: (next: Asking | null) => void}}
 */
export function useLeaveGuardState(bridge, store) {
  const plain = useRef(/** @type {PlainResult | null} */ (null));
  const [asking, setAsking] = useState(/** @type {Asking | null} */ (null));
  const guard = useRef(
    /** @type {LeaveGuard} */ ({
      setPlainResult: (result) => {
        plain.current = result;
      },
      leave: async (action) => {
        if (store.get().currentStep !== 'finished') return action();
        const result = plain.current;
        if (result) {
          const present = await bridge.invoke('path_exists', { path: result.folder }).then(Boolean, () => true);
          if (present) return setAsking({ kind: 'plain', result, action });
          store.update((s) => ({
            ...s,
            plainFoldersLeft: (s.plainFoldersLeft ?? []).filter((/** @type {string} */ f) => f !== result.folder),
          }));
        }
        if (store.get().recoveryUnsecured) return setAsking({ kind: 'recovery', action });
        return action();
      },
    }),
  ).current;
  const proceed = () => {
    const action = asking?.action;
    setAsking(null);
    // Going on counts as having taken note of an unsecured code.
    store.update((s) => ({ ...s, recoveryUnsecured: false }));
    action?.();
  };
  return { guard, asking, close: () => setAsking(null), proceed, setAsking };
}

/**
 * @typedef {{kind: 'plain', result: PlainResult, action: () => void, confirming?: boolean, deleting?: boolean, failure?: string}
 *   | {kind: 'recovery', action: () => void}} Asking
 */

/**
 * @param {{state: ReturnType<typeof useLeaveGuardState>,
 *   bridge: {invoke: (command: string, args?: Record<string, unknown>) => Promise<any>},
 *   store: import('../../shared/store.js').Store<WizardState>}} props
 */
export function LeaveGuardDialog({ state, bridge, store }) {
  const t = useText();
  const { asking, close, proceed, setAsking } = state;
  if (!asking) return null;
  if (asking.kind === 'recovery') {
    return (
      <div class="dialog-backdrop">
        <div class="dialog" role="alertdialog" aria-modal="true" aria-labelledby="leave-title" data-dialog="leave-recovery">
          <h2 id="leave-title">{t('recovery.unsecuredTitle')}</h2>
          <p>{t('recovery.unsecuredText')}</p>
          <div class="dialog-buttons">
            <button type="button" data-action="leave-anyway" onClick={proceed}>
              {t('recovery.leaveAnyway')}
            </button>
            <button
              type="button"
              class="primary"
              data-action="back-to-code"
              onClick={() => {
                close();
                backToCode();
              }}
            >
              {t('recovery.backToCode')}
            </button>
          </div>
        </div>
      </div>
    );
  }
  const { result } = asking;
  const names = { folder: lastComponent(result.folder), archive: lastComponent(result.archive) };
  const remove = async () => {
    setAsking({ ...asking, deleting: true, failure: undefined });
    try {
      await bridge.invoke('delete_plain_export', { sourceDir: result.folder, vaultPath: result.archive });
      state.guard.setPlainResult(null);
      store.update((s) => ({
        ...s,
        plainFoldersLeft: (s.plainFoldersLeft ?? []).filter((/** @type {string} */ f) => f !== result.folder),
      }));
      proceed();
    } catch (failure) {
      setAsking({ ...asking, confirming: false, deleting: false, failure: errorText(failure, store.get().locale) });
    }
  };
  return (
    <div class="dialog-backdrop">
      <div class="dialog" role="alertdialog" aria-modal="true" aria-labelledby="leave-title" data-dialog="leave-plain">
        <h2 id="leave-title">{t('leave.plainTitle')}</h2>
        <p>{t('leave.plainText', names)}</p>
        {store.get().recoveryUnsecured && <p class="hint">{t('recovery.unsecuredNote')}</p>}
        {asking.failure && (
          <p class="notice notice-error" role="alert">
            {asking.failure}
          </p>
        )}
        {asking.confirming ? (
          <>
            <p>{t('finished.deletePlainConfirm', names)}</p>
            <div class="dialog-buttons">
              <button type="button" disabled={asking.deleting} onClick={() => setAsking({ ...asking, confirming: false })}>
                {t('finished.cancel')}
              </button>
              <button type="button" class="danger" data-action="leave-delete-confirm" disabled={asking.deleting} onClick={remove}>
                {t('finished.deletePlainConfirmBtn')}
              </button>
            </div>
          </>
        ) : (
          <div class="dialog-buttons">
            <button type="button" data-action="leave-back" onClick={close}>
              {t('nav.back')}
            </button>
            {result.checkOk && (
              <button type="button" class="danger" data-action="leave-delete" onClick={() => setAsking({ ...asking, confirming: true })}>
                {t('leave.plainDelete')}
              </button>
            )}
            <button type="button" class="primary" data-action="leave-keep" onClick={proceed}>
              {t('leave.plainKeep')}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
