// @ts-check
// The records the wizard starts from: a new account, a new local destination,
// the default job options, an empty progress record and the whole start state.

/** Steps of the wizard, in order. */
export const STEPS = ['welcome', 'jobType', 'source', 'destination', 'preflight', 'options', 'running', 'finished'];

/** The steps the step indicator counts, from "1/6" to "6/6". */
export const COUNTED_STEPS = STEPS.slice(STEPS.indexOf('source'));

/** @returns {Record<string, any>} an account as the connection commands receive it */
export function newAccount() {
  return { email: '', imapHost: '', imapPort: 993, encryption: 'SSL/TLS', username: '', password: '' };
}

/** @returns {Record<string, any>} */
export function newLocalDestination() {
  return { folderPath: '', format: 'eml', packaging: 'none' };
}

/** @returns {Record<string, any>} the job's options with the page's defaults */
export function defaultJobOptions() {
  return {
    fullMailboxCopy: true,
    preserveFolderStructure: true,
    avoidDuplicates: false,
    checkDestinationDuplicates: true,
    automapCommonFolders: true,
    includeFolders: [],
    excludeFolders: [],
    maxTransferRateKBps: null,
    maxMessagesPerSecond: null,
    dryRun: false,
    justFolderSizes: false,
    justCreateFolders: false,
    skipSpamJunkTrash: false,
    dateFilterAfter: null,
    dateFilterBefore: null,
    destinationFolderPrefix: '',
    attachmentFilter: 'all',
    minSizeKB: null,
    maxSizeKB: null,
  };
}

/** @returns {Record<string, any>} the progress record before the first answer */
export function emptyProgress() {
  return {
    currentFolder: '',
    folderCounter: '',
    processedMessages: 0,
    totalMessages: 0,
    transferredBytes: 0,
    elapsedSeconds: 0,
    warnings: [],
    errors: [],
    logLines: [],
    debugLog: [],
    finished: false,
    verification: null,
  };
}

/** @returns {Record<string, any>} the fields of the job being set up, as they start */
export function newJob() {
  return {
    currentStep: 'welcome',
    jobType: null,
    sourceAccount: newAccount(),
    destinationAccount: newAccount(),
    localDestination: newLocalDestination(),
    sourceProvider: 'generic',
    destinationProvider: 'generic',
    preflightResult: null,
    preflightLoading: false,
    jobOptions: defaultJobOptions(),
    jobStatus: 'idle',
    savedJobKey: null,
    savedProfile: null,
    credentialNotice: { source: false, destination: false },
    recoveryUnsecured: false,
    jobProgress: emptyProgress(),
    jobReport: null,
    sourceConnectionOk: null,
    destinationConnectionOk: null,
  };
}

/**
 * The whole wizard state when the page loads.
 * @param {string} locale the detected language
 * @returns {Record<string, any>}
 */
export function initialWizardState(locale) {
  return {
    locale,
    largeView: false,
    theme: 'system',
    country: '',
    countryOverride: '',
    pendingVaultPath: null,
    plainFoldersLeft: [],
    ...newJob(),
  };
}
