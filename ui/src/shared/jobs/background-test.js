// @ts-check
// The quiet connection test of a loaded saved job's source: its outcome
// becomes `sourceConnectionOk` unless the account changed meanwhile.
import { accountIdentity } from '../wizard/wizard-actions.js';

/** @typedef {import('../wizard/records.js').WizardState} WizardState */

/** A test that has not answered by then counts as failed, in milliseconds. */
export const BACKGROUND_TEST_MS = 10_000;

/**
 * @param {import('../store.js').Store<WizardState>} store
 * @param {(command: string, args?: Record<string, unknown>) => Promise<any>} invoke
 * @param {number} [limit]
 * @returns {Promise<void>}
 */
export async function testLoadedSource(store, invoke, limit = BACKGROUND_TEST_MS) {
  const account = store.get().sourceAccount;
  if (!account.imapHost || !(account.password || account.oauthAccessToken)) return;
  let timer = 0;
  const timedOut = new Promise((resolve) => {
    timer = Number(setTimeout(() => resolve(false), limit));
  });
  const tested = invoke('test_source_connection', { account }).then(
    (answer) => Boolean(answer?.ok),
    () => false,
  );
  const ok = await Promise.race([tested, timedOut]);
  clearTimeout(timer);
  store.update((state) =>
    accountIdentity(state.sourceAccount) === accountIdentity(account) ? { ...state, sourceConnectionOk: ok } : state,
  );
}
