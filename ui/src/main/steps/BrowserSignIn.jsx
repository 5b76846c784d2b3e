// @ts-check
// Microsoft's browser sign-in: the button, the wait, and the signed-in account.
import { useRef, useState } from 'preact/hooks';
import { presetById } from '../../shared/providers/catalogue.js';
import { oauthFailure } from '../../shared/wizard/account-rules.js';
import { failureText, useBridge } from '../bridge-context.js';
import { useMounted } from '../use-after-unmount.js';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';
import { ACCOUNT_SIDES } from './account-sides.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectSignIn = selectFields('locale', 'sourceAccount', 'destinationAccount', 'sourceProvider', 'destinationProvider');

/**
 * @param {{side: 'source' | 'destination'}} props
 */
export function BrowserSignIn({ side: sideName }) {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const state = useWizard(selectSignIn);
  const side = ACCOUNT_SIDES[sideName];
  const account = state[side.account];
  const preset = presetById(state[side.provider]);
  const [waiting, setWaiting] = useState(false);
  const [failure, setFailure] = useState(/** @type {string | null} */ (null));
  const busy = useRef(false);

  const signIn = async () => {
    if (busy.current || !preset) return;
    busy.current = true;
    setWaiting(true);
    setFailure(null);
    try {
      const answer = await bridge.invoke('start_oauth', { provider: 'microsoft', locale: state.locale });
      if (!mounted.current) return;
      const email = String(answer?.email ?? '');
      store.update((s) =>
        side.setAccount(s, {
          email,
          username: email,
          authMethod: 'oauth2',
          oauthAccessToken: String(answer?.accessToken ?? ''),
          password: '',
          imapHost: preset.imapHost,
          imapPort: preset.port,
          encryption: preset.tlsMode,
        }),
      );
      bridge.plugin('window|set_focus').catch(() => {});
    } catch (error) {
      if (!mounted.current) return;
      const mapped = oauthFailure(failureText(error));
      setFailure('key' in mapped ? t(mapped.key) : mapped.text);
    } finally {
      busy.current = false;
      if (mounted.current) setWaiting(false);
    }
  };

  if (account.authMethod === 'oauth2' && account.oauthAccessToken) {
    return (
      <div class="oauth-box signed-in">
        <p>
          {t('account.connectedViaMicrosoftOAuth')} <strong>{account.email}</strong>
        </p>
        <p class="muted">{t('account.oauthAutoConfigured')}</p>
        <p class="muted">
          {t('account.oauthImapMicrosoft')} {`${account.imapHost}:${account.imapPort} (${account.encryption})`}
        </p>
        <button
          type="button"
          onClick={() => store.update((s) => side.setAccount(s, { authMethod: 'password', oauthAccessToken: undefined, password: '' }))}
        >
          {t('account.disconnect')}
        </button>
      </div>
    );
  }
  return (
    <div class="oauth-box">
      <button type="button" class="primary" data-action="sign-in-microsoft" aria-busy={waiting} onClick={signIn}>
        {waiting ? t('account.waitingForBrowser') : t('account.signInWithMicrosoft')}
      </button>
      {failure && (
        <p class="notice notice-error" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}
