// @ts-check
// The summary table of a finished job.
import { formatCount, formatSize } from '../../../shared/i18n/format.js';
import { selectFields, useText, useWizard } from '../../wizard-context.js';

const selectSummary = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'jobProgress',
  'preflightResult',
  'sourceAccount',
  'sourceProvider',
  'destinationAccount',
  'destinationProvider',
);

/** @param {{report: Record<string, any> | null, savedTo: string}} props `savedTo`: where a local job's mail is now */
export function JobSummary({ report, savedTo }) {
  const t = useText();
  const state = useWizard(selectSummary);
  const locale = state.locale;
  const jobType = state.jobType ?? 'backup';
  const dryRun = Boolean(state.jobOptions.dryRun);
  const move = jobType === 'migration';
  const progress = state.jobProgress;
  const processed = progress.processedMessages ?? 0;
  const transferred = progress.transferredBytes ?? 0;
  const copied = transferred > 0 || !state.preflightResult?.isIncremental ? processed : 0;
  const messages =
    copied > 0
      ? formatCount(copied, locale)
      : processed > 0
        ? `0 (${formatCount(processed, locale)} ${t('finished.alreadyPresent')})`
        : '0';
  const size =
    transferred > 0
      ? formatSize(transferred, locale)
      : report?.estimatedSizeBytes > 0
        ? formatSize(report.estimatedSizeBytes, locale)
        : processed > 0
          ? t('finished.allUpToDate')
          : formatSize(0, locale);
  const rows = [
    ['job-type', t('finished.jobType'), dryRun ? `${t(`jobType.${jobType}`)} (${t('finished.dryRun')})` : t(`jobType.${jobType}`)],
    ['source', t(dryRun ? 'finished.source.dryRun' : `finished.source.${jobType}`), state.sourceAccount.email || state.sourceProvider],
    [
      'destination',
      t(move ? 'finished.destination' : dryRun ? 'finished.wouldSaveTo' : 'finished.savedTo'),
      move ? state.destinationAccount.email || state.destinationProvider : savedTo,
    ],
    ...(move && state.jobOptions.destinationFolderPrefix
      ? [['prefix', t('finished.destPrefix'), state.jobOptions.destinationFolderPrefix]]
      : []),
    [
      'folders',
      t(dryRun ? 'finished.foldersChecked' : `finished.foldersProcessed.${jobType}`),
      formatCount(report?.foldersProcessed ?? 0, locale),
    ],
    ['messages', t(dryRun ? 'finished.messagesChecked' : `finished.messagesCopied.${jobType}`), messages],
    ...(dryRun ? [] : [['transferred', t('finished.transferred'), size]]),
    ['warnings', t('finished.warnings'), formatCount((progress.warnings ?? []).length, locale)],
    ['errors', t('finished.errors'), formatCount((progress.errors ?? []).length, locale)],
  ];
  return (
    <section class="card job-summary">
      <h2>{t('finished.summary')}</h2>
      <table data-table="summary">
        <tbody>
          {rows.map(([id, label, value]) => (
            <tr key={id} data-row={id}>
              <th scope="row">{label}</th>
              <td>{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
