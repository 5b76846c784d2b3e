// @ts-check
// The mailbox check: both ends reached, the mailbox counted and sized, and
// what the user should know before choosing folders.
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { formatCount, formatSize } from '../../shared/i18n/format.js';
import { countText } from '../../shared/i18n/lookup.js';
import { isSpecificProvider, presetById } from '../../shared/providers/catalogue.js';
import { outputFolderPreview } from '../../shared/wizard/account-rules.js';
import { checkRunsFor, runCheck } from '../../shared/wizard/check-flow.js';
import { canChooseFolders, knownFreeBytes, mailboxSpace, sizeIsEstimate } from '../../shared/wizard/check-run.js';
import { buildFindings } from '../../shared/wizard/findings.js';
import { useBridge } from '../bridge-context.js';
import { StepButtons } from '../controls/StepButtons.jsx';
import { useMounted } from '../use-after-unmount.js';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';
import { CheckProgress } from './CheckProgress.jsx';
import { FindingsList } from './FindingsList.jsx';
import { FolderTable } from './FolderTable.jsx';
import { highlightOnArrival } from './option-highlight.js';
import { SpaceEstimate } from './SpaceEstimate.jsx';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectCheck = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'localDestination',
  'preflightLoading',
  'preflightResult',
  'sourceAccount',
  'sourceProvider',
  'destinationAccount',
  'destinationProvider',
);

/** How long the finished progress list stays after the result, in milliseconds. */
const PROGRESS_TAIL_MS = 1200;

export function CheckStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const state = useWizard(selectCheck);
  const result = state.preflightResult;
  const [failure, setFailure] = useState(/** @type {string | null} */ (null));
  const [tail, setTail] = useState(false);
  const mounted = useMounted();
  const ownCheck = useRef(false);
  // Read by the effect below, which may run with an older render's values.
  const lastFailed = useRef(false);

  const start = async () => {
    ownCheck.current = true;
    lastFailed.current = false;
    setFailure(null);
    const failed = await runCheck({ store, invoke: bridge.invoke });
    ownCheck.current = false;
    lastFailed.current = failed !== null;
    if (!mounted.current) return;
    setFailure(failed);
    if (!failed) setTail(true);
  };

  // Without a result, and with no check of these very settings under way
  // (one started before the step was left and entered again), check now.
  useEffect(() => {
    const now = store.get();
    if (!ownCheck.current && !lastFailed.current && !now.preflightResult && !checkRunsFor(now)) start();
  }, [result, state.preflightLoading]);
  useEffect(() => {
    if (!tail) return undefined;
    const timer = setTimeout(() => setTail(false), PROGRESS_TAIL_MS);
    return () => clearTimeout(timer);
  }, [tail]);

  const back = () => store.update((s) => ({ ...s, currentStep: 'destination' }));
  const locale = state.locale;

  if (failure) {
    const provider = state.sourceProvider;
    return (
      <section class="screen check-step">
        <h1>{t('preflight.failed')}</h1>
        <div class="notice notice-error" role="alert" data-result="check-failed">
          <p class="failure-text">{errorText(failure, locale, { providerId: provider, imapHost: state.sourceAccount.imapHost })}</p>
        </div>
        <StepButtons backLabel={t('nav.back')} onBack={back}>
          <button type="button" class="primary" data-action="retry" onClick={start}>
            {t('preflight.retry')}
          </button>
        </StepButtons>
      </section>
    );
  }
  if (!result || state.preflightLoading || tail) {
    return (
      <section class="screen check-step">
        <h1>{t('step.preflight')}</h1>
        <CheckProgress done={Boolean(result) && !state.preflightLoading} />
        <StepButtons backLabel={t('nav.back')} onBack={back} />
      </section>
    );
  }

  const move = state.jobType === 'migration';
  const findings = buildFindings(result, state.jobType, locale);
  const ready = result.sourceReachable && result.destinationReachable;
  const free = knownFreeBytes(result.destinationFreeBytes);
  const space = move ? null : mailboxSpace(result, state.localDestination.packaging, Boolean(state.localDestination.freshFolder));
  const approx = sizeIsEstimate(result) ? '≈ ' : '';
  const destinationMessages = Number(result.destinationMessages) || 0;
  const showJump = move && destinationMessages > 0 && !state.jobOptions.avoidDuplicates;
  const where = (/** @type {string} */ providerId, /** @type {Record<string, any>} */ account, /** @type {string} */ at) =>
    isSpecificProvider(providerId) ? ` ${t(at)} ${presetById(providerId)?.displayName}` : ` (${account.imapHost})`;
  const status = (/** @type {boolean} */ ok) => (
    <span class={ok ? 'status ok' : 'status bad'}>{t(ok ? 'preflight.connected' : 'preflight.unreachable')}</span>
  );
  const outputDir = String(result.outputDir ?? '').trim();
  const expected = outputFolderPreview(
    state.localDestination.folderPath,
    state.jobType,
    state.sourceAccount,
    state.localDestination.format,
  );
  return (
    <section class="screen check-step" data-ready={String(ready)}>
      <h1>{t(ready ? 'preflight.titleReady' : 'preflight.title')}</h1>
      <p class="lead muted">{t(ready ? 'preflight.subtitleReady' : 'preflight.subtitle')}</p>

      <div class="card">
        <h2 class="section-title">{t('preflight.connections')}</h2>
        <ul class="connection-list">
          <li data-connection="source">
            {t('preflight.source')} <strong>{state.sourceAccount.email}</strong>
            {where(state.sourceProvider, state.sourceAccount, 'preflight.sourceOn')} — {status(result.sourceReachable)}
          </li>
          {move ? (
            <li data-connection="destination">
              {t('preflight.destination')} <strong>{state.destinationAccount.email}</strong>
              {where(state.destinationProvider, state.destinationAccount, 'preflight.destinationAt')} —{' '}
              {status(result.destinationReachable)}
            </li>
          ) : (
            <li data-connection="local">
              {t('preflight.localFolder')}:{' '}
              <span class={result.destinationReachable ? 'status ok' : 'status bad'}>
                {t(result.destinationReachable ? 'preflight.writable' : 'preflight.notWritable')}
              </span>
              {free !== null && ` · ${t('preflight.freeSpace', { free: formatSize(free, locale) })}`}
            </li>
          )}
        </ul>
        {space && free !== null && <SpaceEstimate need={space} freeBytes={free} />}
        {!move && (
          <p class="path-preview">
            {outputDir ? t('dest.finalPath', { path: outputDir }) : expected && t('dest.expectedPath', { path: expected })}
          </p>
        )}
        {result.sourceReachable && !result.destinationReachable && (
          <p class="notice notice-error">{t(move ? 'preflight.destUnreachable' : 'preflight.localNotWritable')}</p>
        )}
        {showJump && (
          <div class="notice notice-warning">
            <p>{countText('preflight.destinationHasMail', destinationMessages, locale)}</p>
            <button
              type="button"
              data-action="jump-avoid-duplicates"
              onClick={() => {
                highlightOnArrival('avoidDuplicates');
                store.update((s) => ({ ...s, currentStep: 'options' }));
              }}
            >
              {t('preflight.destinationHasMailJump')}
            </button>
          </div>
        )}
      </div>

      {result.sourceReachable && (
        <div class="card">
          <h2 class="section-title">
            {state.sourceAccount.email} — {t('preflight.mailboxAnalysis')}
          </h2>
          <dl class="glance">
            <div>
              <dt>{t('preflight.messagesLabel')}</dt>
              <dd data-figure="messages">{formatCount(Number(result.totalMessages) || 0, locale)}</dd>
            </div>
            <div>
              <dt>{t('preflight.foldersLabel')}</dt>
              <dd data-figure="folders">{formatCount(Number(result.folderCount) || 0, locale)}</dd>
            </div>
            <div>
              <dt>{t('preflight.sizeLabel')}</dt>
              <dd data-figure="size">{approx + formatSize(Number(result.sourceMailboxEstimatedBytes) || 0, locale)}</dd>
            </div>
          </dl>
          {result.isIncremental && (
            <p class="incremental-info">
              {formatCount(Number(result.existingMessages) || 0, locale)} {t('preflight.alreadySaved')} —{' '}
              {formatCount(Number(result.newMessages) || 0, locale)} {t('preflight.newWillTransfer')}
            </p>
          )}
          <FolderTable folders={result.folderDetails ?? []} />
        </div>
      )}

      <div class="card reassurance">
        <h2 class="section-title">{t('preflight.sourceNotModifiedTitle')}</h2>
        <p class="muted">{t('preflight.readOnlyAccess')}</p>
      </div>

      {(result.warnings ?? []).length > 0 && (
        <div class="card">
          <h2 class="section-title">{t('preflight.warnings')}</h2>
          <ul class="warning-list">
            {result.warnings.map((/** @type {string} */ warning, /** @type {number} */ index) => (
              <li key={index}>{String(warning)}</li>
            ))}
          </ul>
        </div>
      )}

      <FindingsList findings={findings} />

      <StepButtons backLabel={t('nav.back')} onBack={back}>
        <button
          type="button"
          class="primary"
          data-action="choose-folders"
          disabled={!canChooseFolders(result)}
          onClick={() => store.update((s) => ({ ...s, currentStep: 'options' }))}
        >
          {t('preflight.selectFolders')}
        </button>
      </StepButtons>
    </section>
  );
}
