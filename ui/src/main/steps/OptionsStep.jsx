// @ts-check
// The folders and options of the job, and the start.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { errorText } from '../../shared/errors/error-text.js';
import { formatCount, formatSize } from '../../shared/i18n/format.js';
import { isGmailHost } from '../../shared/providers/catalogue.js';
import { outputFolderPreview } from '../../shared/wizard/account-rules.js';
import { chooseResume } from '../../shared/wizard/check-flow.js';
import { knownFreeBytes } from '../../shared/wizard/check-run.js';
import { dateProblems, hasFilters, limitOf } from '../../shared/wizard/filters.js';
import { folderRows, initialSelection, initiallyCollapsed, selectedInOrder, selectionSummary } from '../../shared/wizard/folder-tree.js';
import { resumeText } from '../../shared/wizard/resume.js';
import { runBytesOf, spaceNeed } from '../../shared/wizard/space.js';
import { setJobOptions } from '../../shared/wizard/wizard-actions.js';
import { useBridge } from '../bridge-context.js';
import { StepButtons } from '../controls/StepButtons.jsx';
import { useMounted } from '../use-after-unmount.js';
import { selectFields, useText, useWizard, useWizardStore } from '../wizard-context.js';
import { FiltersBox } from './FiltersBox.jsx';
import { FolderTree } from './FolderTree.jsx';
import { JobDefaults } from './JobDefaults.jsx';
import { ResumeBox } from './ResumeBox.jsx';
import { SpaceEstimate } from './SpaceEstimate.jsx';
import { useFilterPreview } from './use-filter-preview.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectOptions = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'localDestination',
  'preflightResult',
  'sourceAccount',
  'sourceProvider',
);

/** Job type texts of the heading. */
const TYPE_TEXTS = { migration: 'jobType.migration', backup: 'jobType.backup', archive: 'jobType.archive' };

export function OptionsStep() {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const mounted = useMounted();
  const state = useWizard(selectOptions);
  const result = state.preflightResult;
  const move = state.jobType === 'migration';
  const options = state.jobOptions;
  const locale = state.locale;
  const folders = /** @type {Record<string, any>[]} */ (result?.folderDetails ?? []);
  const rows = useMemo(() => folderRows(/** @type {any} */ (folders)), [folders]);
  const [selected, setSelected] = useState(() => initialSelection(/** @type {any} */ (folders), options.includeFolders ?? []));
  const [collapsed, setCollapsed] = useState(() => initiallyCollapsed(rows, selected));
  const [resumeBusy, setResumeBusy] = useState(false);
  const [resumeProblem, setResumeProblem] = useState(/** @type {string | null} */ (null));
  const [spaceStop, setSpaceStop] = useState(/** @type {string | null} */ (null));

  // A new check result (the resume choice) keeps the folders chosen so far
  // where they still exist.
  useEffect(() => {
    const chosen = [...selected].filter((name) => folders.some((folder) => folder.name === name));
    const next = chosen.length
      ? new Set(chosen)
      : initialSelection(/** @type {any} */ (folders), store.get().jobOptions.includeFolders ?? []);
    setSelected(next);
    setCollapsed(initiallyCollapsed(rows, next));
  }, [rows]);

  const local = !move;
  const fresh = Boolean(state.localDestination.freshFolder);
  const incremental = local && Boolean(result?.isIncremental) && !fresh;
  const setOptions = (/** @type {Record<string, any>} */ patch) => {
    setSpaceStop(null);
    store.update((s) => setJobOptions(s, patch));
  };
  const problems = dateProblems(options.dateFilterAfter, options.dateFilterBefore);
  const datesBad = problems.after || problems.before || problems.order;
  const anyFilter = hasFilters(options);
  const { previewState, counts, counting, previewFailed, count } = useFilterPreview({
    options,
    selected,
    source: state.sourceAccount,
    move,
  });
  const summary = selectionSummary(/** @type {any} */ (folders), selected, counts);
  const outputDir = String(result?.outputDir ?? '').trim();
  const expected = outputFolderPreview(
    state.localDestination.folderPath,
    state.jobType,
    state.sourceAccount,
    state.localDestination.format,
  );
  const free = knownFreeBytes(result?.destinationFreeBytes);
  const selectionBytes = summary.bytes;
  const space =
    local && !options.dryRun && free !== null
      ? spaceNeed(
          runBytesOf(
            selectionBytes,
            summary.newMessages === null
              ? { incremental, newMessages: result?.newMessages, totalMessages: result?.totalMessages }
              : { incremental, newMessages: summary.newMessages, totalMessages: summary.allMessages },
          ),
          state.localDestination.packaging,
          free,
          selectionBytes,
        )
      : null;

  const resume = async (/** @type {boolean} */ wantFresh) => {
    setResumeBusy(true);
    setResumeProblem(null);
    const outcome = await chooseResume({ store, invoke: bridge.invoke }, wantFresh);
    if (!mounted.current || outcome.kind === 'stale') return;
    setResumeBusy(false);
    if (outcome.kind === 'blocked') {
      setResumeProblem(errorText(outcome.failure, locale, { providerId: state.sourceProvider, imapHost: state.sourceAccount.imapHost }));
    } else if (outcome.kind === 'notWritable') {
      setResumeProblem(t('preflight.localNotWritable'));
    }
  };

  const start = () => {
    const now = store.get();
    if (!now.preflightResult) {
      store.update((s) => ({ ...s, currentStep: 'preflight' }));
      return;
    }
    const chosen = selectedInOrder(rows, selected);
    const all = folders.length === 0 || folders.every((folder) => selected.has(folder.name));
    store.update((s) => setJobOptions(s, { includeFolders: chosen, fullMailboxCopy: all }));
    if (space && space.fits === false && free !== null) {
      const reason = space.reason ? ` ${t(`space.reason.${space.reason}`)}` : '';
      setSpaceStop(t('options.notEnoughSpace', { needed: formatSize(space.needBytes, locale), free: formatSize(free, locale) }) + reason);
      return;
    }
    store.update((s) => ({ ...s, currentStep: 'running' }));
  };

  const noneSelected = folders.length > 0 && selected.size === 0;
  const startLabel = options.dryRun
    ? 'options.startDryRun'
    : incremental
      ? 'options.startUpdate'
      : ({ migration: 'options.startMigration', backup: 'options.startBackup', archive: 'options.startArchive' }[
          /** @type {'backup'} */ (state.jobType)
        ] ?? 'nav.start');
  const gmailNote =
    isGmailHost(state.sourceAccount.imapHost) && folders.some((folder) => folder.specialUse === 'all' && !selected.has(folder.name));

  return (
    <section class="screen options-step">
      <h1>
        {t(TYPE_TEXTS[/** @type {'backup'} */ (state.jobType)] ?? 'options.title')} — {t('options.foldersAndOptions')}
      </h1>
      <p class="lead muted">{t(`options.subtitle.${state.jobType}`, { email: state.sourceAccount.email })}</p>
      {local && (
        <p class="path-preview">
          {outputDir ? t('dest.finalPath', { path: outputDir }) : expected && t('dest.expectedPath', { path: expected })}
        </p>
      )}

      {local && result && (result.isIncremental || fresh) && (
        <ResumeBox
          fresh={fresh}
          text={resumeText(result, outputDir || expected || '', locale)}
          newFolder={outputDir}
          encrypted={state.localDestination.packaging === 'encrypted'}
          busy={resumeBusy}
          problem={resumeProblem}
          onChoose={resume}
        />
      )}

      <section class="card" aria-labelledby="folders-title">
        <h2 id="folders-title" class="section-title">
          {t('options.selectFoldersSubtitle')}
        </h2>
        {folders.length ? (
          <FolderTree
            rows={rows}
            folders={folders}
            selected={selected}
            collapsed={collapsed}
            preview={previewState === 'none' ? null : counts}
            onSelected={(next) => {
              setSpaceStop(null);
              setSelected(next);
            }}
            onCollapsed={setCollapsed}
          />
        ) : (
          <p class="muted">{t('options.noFolderList')}</p>
        )}
        {gmailNote && <p class="notice notice-info">{t(move ? 'options.gmailArchiveNoteMigration' : 'options.gmailArchiveNote')}</p>}
        {folders.length > 0 && (
          <p class="selection-summary" data-summary="selection">
            {`${formatCount(summary.folders, locale)} ${t(summary.folders === 1 ? 'options.folderSelected' : 'options.foldersSelected')} · ${formatCount(summary.messages, locale)} ${t('options.messages')} · ~${formatSize(summary.bytes, locale)}`}
            {incremental && summary.newMessages !== null && ` — ${formatCount(summary.newMessages, locale)} ${t('options.new')}`}
          </p>
        )}
      </section>

      <FiltersBox
        options={options}
        onOptions={setOptions}
        previewState={previewState}
        counting={counting}
        previewFailed={previewFailed}
        anyFilter={anyFilter}
        onCount={count}
      />

      {space && free !== null && (
        <div class="card">
          <SpaceEstimate need={space} freeBytes={free} />
        </div>
      )}

      <JobDefaults onOptions={setOptions} />

      <details class="card advanced">
        <summary>{t('options.advanced')}</summary>
        <div class="field-grid">
          {[
            ['maxTransferRateKBps', 'options.maxRate'],
            ['maxMessagesPerSecond', 'options.maxMps'],
          ].map(([key, label]) => (
            <div class="field" key={key}>
              <label for={`limit-${key}`}>{t(label)}</label>
              <input
                id={`limit-${key}`}
                type="text"
                inputMode="numeric"
                data-option={key}
                placeholder={t('options.unlimited')}
                value={options[key] ?? ''}
                onChange={(event) => setOptions({ [key]: limitOf(event.currentTarget.value) })}
              />
            </div>
          ))}
        </div>
      </details>

      {spaceStop && (
        <p class="notice notice-error" role="alert" data-result="space-stop">
          {spaceStop}
        </p>
      )}
      <StepButtons backLabel={t('nav.back')} onBack={() => store.update((s) => ({ ...s, currentStep: 'preflight' }))}>
        {datesBad && <span class="warning-text">{t('options.fixDatesFirst')}</span>}
        {options.dryRun && <span class="muted">{t('options.dryRunNothingCopied')}</span>}
        <button type="button" class="primary" data-action="start" disabled={noneSelected || datesBad || resumeBusy} onClick={start}>
          {t(startLabel)}
        </button>
      </StepButtons>
    </section>
  );
}
