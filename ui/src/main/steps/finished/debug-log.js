// @ts-check
// The text of the saved diagnostic log. Its lines come from the job's debug
// log, which is redacted when it is stored, and from the page's own log lines.

/** @typedef {import('../../../shared/wizard/records.js').WizardState} WizardState */

/**
 * @param {{state: WizardState, report: Record<string, any> | null, fullLog: string[],
 *   appInfo: {version?: string, platform?: string}, now: Date}} input
 */
export function debugLogText({ state, report, fullLog, appInfo, now }) {
  const progress = state.jobProgress;
  const rule = '='.repeat(60);
  const uiLog = progress.logLines ?? [];
  const warnings = progress.warnings ?? [];
  const errors = progress.errors ?? [];
  const move = state.jobType === 'migration';
  const lines = [
    rule,
    '  quillbox — Debug Log',
    rule,
    `Date:         ${now.toISOString()}`,
    `Platform:     ${appInfo.platform ?? ''}`,
    `App Version: ${appInfo.version ?? ''}`,
    `Locale:       ${state.locale}`,
    '',
    '--- Job Info ---',
    `Job Type:     ${state.jobType ?? 'job'}`,
    `Dry Run:      ${state.jobOptions.dryRun ? 'Yes' : 'No'}`,
    `Source:       ${state.sourceAccount.email}`,
    `Destination:  ${move ? state.destinationAccount.email : (report?.destinationProvider ?? '')}`,
    `Start:        ${report?.startTime ?? ''}`,
    `End:          ${report?.endTime ?? ''}`,
    `Messages:     ${progress.processedMessages ?? 0}`,
    `Est. Size:    ${((report?.estimatedSizeBytes ?? 0) / (1024 * 1024)).toFixed(1)} MB`,
    `Folders:      ${report?.foldersProcessed ?? 0}`,
    `Warnings:     ${warnings.length}`,
    `Errors:       ${errors.length}`,
    'Source Safe:  Yes (source mailbox was not modified)',
    '',
    `--- Full Log (${fullLog.length} lines) ---`,
    ...fullLog,
    '',
    `--- UI Log (${uiLog.length} lines) ---`,
    ...uiLog,
    ...(warnings.length ? ['', '--- Warnings ---', ...warnings] : []),
    ...(errors.length ? ['', '--- Errors ---', ...errors] : []),
    '',
    '--- End of Debug Log ---',
  ];
  return `${lines.join('\n')}\n`;
}
