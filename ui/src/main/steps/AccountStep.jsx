// @ts-check
// The source step, and a move's destination step: an address first, then
// the recognised provider's settings, a connection test, and on.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { isSpecificProvider } from '../../shared/providers/catalogue.js';
import { helpProviderId } from '../../shared/providers/provider-help.js';
import { isComplete, openingMode, presetPatch } from '../../shared/wizard/account-rules.js';
import { discoverAccount } from '../../shared/wizard/discovery.js';
import { accountIdentity, changeEmail } from '../../shared/wizard/wizard-actions.js';
import { failureText, useBridge } from '../bridge-context.js';
import { StepButtons } from '../controls/StepButtons.jsx';
import { TrustMarks } from '../controls/TrustMarks.jsx';
import { useMounted } from '../use-after-unmount.js';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';
import { ACCOUNT_SIDES, withProvider } from './account-sides.js';
import { AccountForm } from './AccountForm.jsx';
import { DiscoveryProgress } from './DiscoveryProgress.jsx';
import { ProviderTiles } from './ProviderTiles.jsx';
import { SavedAccountPicker } from './SavedAccountPicker.jsx';
import { VaultProblem } from '../panels/VaultProblem.jsx';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectAccountStep = selectFields(
  'jobType',
  'credentialNotice',
  'sourceAccount',
  'destinationAccount',
  'sourceProvider',
  'destinationProvider',
  'sourceConnectionOk',
  'destinationConnectionOk',
);

/** @param {number} ms */
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Headings of the e-mail mode per job type. */
const SOURCE_HEADINGS = { migration: 'source.movingFrom', backup: 'source.backupWhich', archive: 'source.archiveWhich' };

/**
 * @param {{side: 'source' | 'destination'}} props
 */
export function AccountStep({ side: sideName }) {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const state = useWizard(selectAccountStep);
  const side = ACCOUNT_SIDES[sideName];
  const account = state[side.account];
  const providerId = state[side.provider];
  const [mode, setMode] = useState(/** @type {() => string} */ (() => openingMode(sideName, account)));
  const [typed, setTyped] = useState(account.email);
  const [lines, setLines] = useState(/** @type {string[]} */ ([]));
  const [note, setNote] = useState(/** @type {string | null} */ (null));
  const [testing, setTesting] = useState(false);
  const [testFailure, setTestFailure] = useState(/** @type {string | null} */ (null));
  const discovery = useRef(0);
  const emailField = useRef(/** @type {HTMLInputElement | null} */ (null));
  const texts = side.texts;

  // The address is what the step asks first: the cursor waits in its field.
  useEffect(() => {
    if (mode === 'email') emailField.current?.focus();
  }, [mode]);

  const update = useCallback((/** @type {(s: WizardState) => WizardState} */ change) => store.update(change), [store]);

  const detect = async () => {
    const email = typed.trim();
    if (!email.includes('@')) return;
    const run = ++discovery.current;
    update((s) => ({ ...side.setAccount(s, changeEmail(s[side.account], email)), [side.provider]: 'generic' }));
    setNote(null);
    setTestFailure(null);
    setMode('discovering');
    const found = await discoverAccount(email, {
      invoke: bridge.invoke,
      fetchFn: window.fetch.bind(window),
      sleep,
      onLines: (next) => run === discovery.current && mounted.current && setLines(next),
    });
    if (run !== discovery.current || !mounted.current) return;
    if (found.kind === 'preset') {
      update(withProvider(side, found.presetId, presetPatch(found.presetId, email)));
    } else if (found.kind === 'server') {
      const { imapHost, imapPort, encryption } = found;
      update(withProvider(side, 'generic', { email, username: email, imapHost, imapPort, encryption }));
      if (found.fromDirectory) setNote(t(`${texts}.serverFromIspdb`, { domain: found.fromDirectory }));
    } else {
      const server = sideName === 'source' ? { imapHost: '', imapPort: 993, encryption: 'SSL/TLS' } : {};
      update(withProvider(side, 'generic', { email, username: email, ...server }));
      setNote(t(`${texts}.providerNotDetected`));
    }
    setMode('manual');
  };

  const skip = () => {
    const email = typed.trim();
    update((s) => {
      const withEmail = email.includes('@') ? side.setAccount(s, changeEmail(s[side.account], email)) : s;
      return { ...withEmail, [side.provider]: 'generic' };
    });
    setMode('manual');
  };

  const goOn = () => {
    if (sideName === 'source') update((s) => ({ ...s, currentStep: 'destination' }));
    else update((s) => ({ ...s, preflightResult: null, currentStep: 'preflight' }));
  };

  /** @returns {Promise<boolean>} whether the connection works */
  const testConnection = async () => {
    const tested = store.get()[side.account];
    setTesting(true);
    setTestFailure(null);
    let ok = false;
    let message = '';
    try {
      const answer = await bridge.invoke(side.testCommand, { account: tested });
      ok = Boolean(answer?.ok);
      message = String(answer?.message ?? '');
    } catch (failure) {
      message = failureText(failure);
    }
    if (!mounted.current) return false;
    setTesting(false);
    const current = store.get();
    if (accountIdentity(current[side.account]) !== accountIdentity(tested)) return false;
    update((s) => ({ ...s, [side.ok]: ok }));
    if (ok) setMode('connected');
    else setTestFailure(errorText(message, current.locale, { providerId: current[side.provider], imapHost: tested.imapHost }));
    return ok;
  };

  const next = async () => {
    if (state[side.ok] === true) goOn();
    else if (await testConnection()) goOn();
  };

  const back = () => {
    if (mode === 'manual' && account.email.trim()) setMode('email');
    else if (sideName === 'destination') update((s) => ({ ...s, currentStep: 'source' }));
    else update((s) => ({ ...s, currentStep: 'welcome' }));
  };

  if (mode === 'email' || mode === 'discovering') {
    const heading =
      sideName === 'source' ? t(SOURCE_HEADINGS[/** @type {'backup'} */ (state.jobType)] ?? 'source.title') : t('dest.migrationTitle');
    return (
      <section class="screen account-step" data-side={sideName} data-mode={mode}>
        <h1>{heading}</h1>
        {sideName === 'source' ? (
          <TrustMarks items={[t('trust.sourceSafe'), t('trust.readOnly')]} />
        ) : (
          <p class="lead muted">{t('dest.imapSubtitle')}</p>
        )}
        {mode === 'discovering' ? (
          <DiscoveryProgress lines={lines} texts={texts} />
        ) : (
          <div class="card">
            <SavedAccountPicker side={sideName} onApplied={() => setMode('manual')} />
            <form
              class="email-entry"
              onSubmit={(event) => {
                event.preventDefault();
                detect();
              }}
            >
              <label for={`${sideName}-email`}>{t(sideName === 'source' ? 'source.enterEmail' : 'dest.enterDestEmail')}</label>
              <div class="inline-row">
                <input
                  id={`${sideName}-email`}
                  type="email"
                  data-field="entry-email"
                  autocomplete="email"
                  placeholder={t(sideName === 'source' ? 'source.emailPlaceholder' : 'dest.destEmailPlaceholder')}
                  ref={emailField}
                  value={typed}
                  onInput={(event) => setTyped(event.currentTarget.value)}
                />
                <button type="submit" class="primary" data-action="continue" disabled={!typed.includes('@')}>
                  {t(`${texts}.continue`)}
                </button>
              </div>
            </form>
            <button type="button" class="link-button" data-action="skip" onClick={skip}>
              {t(`${texts}.skip`)}
            </button>
          </div>
        )}
        <StepButtons backLabel={t('nav.back')} onBack={back} />
      </section>
    );
  }

  const specific = isSpecificProvider(providerId);
  const notice = state.credentialNotice?.[sideName] && !account.password && account.authMethod !== 'oauth2';
  return (
    <section class="screen account-step" data-side={sideName} data-mode={mode}>
      <h1>{sideName === 'source' ? t('source.title') : t('dest.migrationTitle')}</h1>
      <p class="lead muted">{sideName === 'source' ? t('source.subtitle') : t('dest.imapSubtitle')}</p>
      {!specific && (
        <ProviderTiles
          side={sideName}
          onChoose={(id) => update(withProvider(side, id, presetPatch(id, store.get()[side.account].email)))}
        />
      )}
      {note && (
        <p class="notice notice-info" role="status">
          {note}
        </p>
      )}
      {notice && (
        <p class="notice notice-warning" role="status" data-notice="password-not-read">
          {t('profile.passwordNotRead', { email: account.email })}
        </p>
      )}
      {notice && state.credentialNotice.vault && <VaultProblem kind={state.credentialNotice.vault} />}
      <div class="card">
        <SavedAccountPicker side={sideName} onApplied={() => setMode('manual')} />
        <AccountForm
          side={sideName}
          testing={testing}
          testFailure={testFailure}
          connected={state[side.ok] === true}
          hasHelp={helpProviderId(providerId) !== null}
          onTest={testConnection}
        />
      </div>
      <StepButtons backLabel={t('nav.back')} onBack={back}>
        {testing && <span class="muted busy-text">{t('source.testingConnection')}</span>}
        <button type="button" class="primary" data-action="next" disabled={!isComplete(account) || testing} onClick={next}>
          {state[side.ok] === true ? t('nav.toDestination') : t('nav.testAndNext')}
        </button>
      </StepButtons>
    </section>
  );
}
