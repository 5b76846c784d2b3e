// @ts-check
// The account's provider, sign-in and server settings, and the connection test.
import { useEffect, useRef, useState } from 'preact/hooks';
import { presetById } from '../../shared/providers/catalogue.js';
import { presetNote } from '../../shared/providers/notes.js';
import { signUpPage } from '../../shared/providers/links.js';
import { helpProviderId } from '../../shared/providers/provider-help.js';
import { cleanPassword, emailPatch, fieldProblem, providerChangePatch } from '../../shared/wizard/account-rules.js';
import { Field } from '../controls/Field.jsx';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';
import { ACCOUNT_SIDES } from './account-sides.js';
import { BrowserSignIn } from './BrowserSignIn.jsx';
import { EncryptionField } from './EncryptionField.jsx';
import { PasswordField } from './PasswordField.jsx';
import { PortField } from './PortField.jsx';
import { ProviderHelpBox } from './ProviderHelpBox.jsx';
import { ProviderSelect } from './ProviderSelect.jsx';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectAccountForm = selectFields(
  'locale',
  'largeView',
  'sourceAccount',
  'destinationAccount',
  'sourceProvider',
  'destinationProvider',
);

/** How long the help box stays highlighted after "How to", in milliseconds. */
const HIGHLIGHT_MS = 2000;

/**
 * @param {{side: 'source' | 'destination', testing: boolean, testFailure: string | null, connected: boolean,
 *   hasHelp: boolean, onTest: () => void}} props
 */
export function AccountForm({ side: sideName, testing, testFailure, connected, hasHelp, onTest }) {
  const t = useText();
  const store = useWizardStore();
  const state = useWizard(selectAccountForm);
  const side = ACCOUNT_SIDES[sideName];
  const account = state[side.account];
  const providerId = state[side.provider];
  const preset = presetById(providerId);
  const viaBrowser = account.authMethod === 'oauth2';
  const [touched, setTouched] = useState(/** @type {Set<string>} */ (new Set()));
  const [highlight, setHighlight] = useState(false);
  const helpBox = useRef(/** @type {HTMLElement | null} */ (null));
  const highlightTimer = useRef(0);

  const patch = (/** @type {Record<string, any>} */ change) => store.update((s) => side.setAccount(s, change));
  const blur = (/** @type {string} */ field) => setTouched((before) => new Set(before).add(field));
  const problem = (/** @type {string} */ field) => {
    const key = touched.has(field) ? fieldProblem(field, account) : null;
    return key ? t(key) : null;
  };
  const chooseProvider = (/** @type {string} */ id) => {
    if (id === providerId) return;
    store.update((s) => ({ ...side.setAccount(s, providerChangePatch(id)), [side.provider]: id, [side.ok]: null, preflightResult: null }));
  };
  const showHelp = () => {
    helpBox.current?.scrollIntoView({ block: 'center', behavior: 'smooth' });
    setHighlight(true);
    clearTimeout(highlightTimer.current);
    highlightTimer.current = window.setTimeout(() => setHighlight(false), HIGHLIGHT_MS);
  };

  const oauthPossible = Boolean(preset?.supportsOAuth);
  // A provider without browser sign-in cannot keep an account that uses it.
  useEffect(() => {
    if (viaBrowser && !oauthPossible) store.update((s) => side.setAccount(s, { authMethod: 'password', oauthAccessToken: undefined }));
  }, [viaBrowser, oauthPossible, store, side]);
  useEffect(() => () => clearTimeout(highlightTimer.current), []);
  // The answer of a test may land below the visible part of the step: bring it in.
  const testResult = useRef(/** @type {HTMLDivElement | null} */ (null));
  const wasTesting = useRef(testing);
  useEffect(() => {
    if (wasTesting.current && !testing) testResult.current?.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
    wasTesting.current = testing;
  }, [testing]);

  /**
   * @param {string} field
   * @param {string} kind input type
   * @param {string} label
   * @param {string} placeholder
   * @param {(value: string) => Record<string, any>} change
   * @param {string} autocomplete
   */
  const textField = (field, kind, label, placeholder, change, autocomplete) => (
    <Field label={t(label)} problem={problem(field)}>
      {(id, describedBy) => (
        <input
          id={id}
          type={kind}
          data-field={field}
          autocomplete={autocomplete}
          spellcheck={false}
          placeholder={t(placeholder)}
          aria-describedby={describedBy}
          value={account[field]}
          onInput={(event) => patch(change(event.currentTarget.value))}
          onBlur={() => blur(field)}
        />
      )}
    </Field>
  );

  const helpId = helpProviderId(providerId);
  const note = preset ? presetNote(preset.id, state.locale) : null;
  const signUp = sideName === 'destination' && preset ? signUpPage(preset.id) : null;
  return (
    <div class="account-form" data-side={sideName}>
      {state.largeView && (
        <p class="notice notice-info step-help" data-help-note="provider">
          {t('help.provider')}
        </p>
      )}
      <ProviderSelect side={sideName} value={providerId} onChoose={chooseProvider} />
      {helpId && !viaBrowser ? (
        <ProviderHelpBox id={helpId} boxRef={helpBox} highlighted={highlight} />
      ) : (
        note && !viaBrowser && <p class="notice notice-info provider-note">{note}</p>
      )}
      {signUp && (
        <p class="sign-up muted">
          {t('account.noAccountYet')}{' '}
          <a href={signUp} target="_blank" rel="noopener noreferrer">
            {t('account.createOne')}
          </a>
        </p>
      )}
      {preset?.supportsOAuth && <BrowserSignIn side={sideName} />}
      {!viaBrowser && (
        <div class="field-grid">
          {textField('email', 'email', 'account.email', 'placeholder.email', (value) => emailPatch(sideName, account, value), 'email')}
          {textField('username', 'text', 'account.username', 'placeholder.username', (username) => ({ username }), 'username')}
          {textField('imapHost', 'text', 'account.imapHost', 'placeholder.imapHost', (imapHost) => ({ imapHost }), 'off')}
          <PortField
            port={account.imapPort}
            problem={problem('imapPort')}
            onPort={(imapPort) => patch({ imapPort })}
            onBlur={() => blur('imapPort')}
          />
          <EncryptionField
            encryption={account.encryption}
            skipCertCheck={Boolean(account.skipCertCheck)}
            onChange={(change) => patch(change)}
          />
          <PasswordField
            value={account.password}
            problem={problem('password')}
            onBlur={() => blur('password')}
            onInput={(typed) => patch({ password: cleanPassword(typed, providerId, account.imapHost) })}
          />
        </div>
      )}
      <div class="test-outcome" ref={testResult}>
        <div class="test-row">
          <button type="button" data-action="test-connection" disabled={testing} onClick={onTest}>
            {testing ? t('account.testing') : t('account.testConnection')}
          </button>
          {connected && !testing && (
            <span class="test-result ok" role="status" data-result="ok">
              ✓ {t('account.connected')}
            </span>
          )}
        </div>
        {testFailure && !testing && (
          <div class="notice notice-error test-failure" role="alert" data-result="failed">
            <strong>{t('account.failed')}</strong>
            <p class="failure-text">{testFailure}</p>
            {hasHelp && (
              <button type="button" class="link-button" onClick={showHelp}>
                {t('account.howTo')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
