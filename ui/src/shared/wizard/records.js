// @ts-check
// The records the wizard starts from: a new account, a new local destination,
// the default job options, an empty progress record and the whole start state.

/** Steps of the wizard, in order. */
export const STEPS = ['welcome', 'jobType', 'source', 'destination', 'preflight', 'options', 'running', 'finished'];

/** The steps the step indicator counts, from "1/6" to "6/6". */
export const COUNTED_STEPS = STEPS.slice(STEPS.indexOf('source'));

/**
 * An account as the connection commands receive it.
 * @typedef {{email: string, imapHost: string, imapPort: number, encryption: string, username: string, password: string,
 *   authMethod?: 'password' | 'oauth2', oauthAccessToken?: string, skipCertCheck?: boolean}} Account
 */

/**
 * The folder of a backup or archive; `freshFolder` is set only by the resume choice.
 * @typedef {{folderPath: string, format: ExportFormat, packaging: Packaging, freshFolder?: boolean}} LocalDestination
 */

/** @typedef {'migration' | 'backup' | 'archive'} JobType */
/** @typedef {'eml' | 'mbox'} ExportFormat */
/** @typedef {'none' | 'zip' | 'encrypted'} Packaging */

/** @returns {Account} */
export function newAccount() {
  return { email: '', imapHost: '', imapPort: 993, encryption: 'SSL/TLS', username: '', password: '' };
}

/** @returns {LocalDestination} */
export function newLocalDestination() {
  return { folderPath: '', format: 'eml', packaging: 'none' };
}

/** The job's options with the page's defaults; `recoveryCode` is the page's own. */
export function defaultJobOptions() {
  return {
    fullMailboxCopy: true,
    preserveFolderStructure: true,
    avoidDuplicates: false,
    checkDestinationDuplicates: true,
    automapCommonFolders: true,
    includeFolders: /** @type {string[]} */ ([]),
    excludeFolders: /** @type {string[]} */ ([]),
    maxTransferRateKBps: /** @type {number | null} */ (null),
    maxMessagesPerSecond: /** @type {number | null} */ (null),
    dryRun: false,
    justFolderSizes: false,
    justCreateFolders: false,
    skipSpamJunkTrash: false,
    dateFilterAfter: /** @type {string | null} */ (null),
    dateFilterBefore: /** @type {string | null} */ (null),
    destinationFolderPrefix: '',
    attachmentFilter: 'all',
    minSizeKB: /** @type {number | null} */ (null),
    maxSizeKB: /** @type {number | null} */ (null),
    recoveryCode: /** @type {boolean | undefined} */ (undefined),
  };
}

/** @typedef {ReturnType<typeof defaultJobOptions>} JobOptions */

/**
 * The last answer of `get_live_progress`; `outputDir` comes with the answers.
 * @typedef {ReturnType<typeof emptyProgress> & {outputDir?: string}} Progress
 */

/** The progress record before the first answer. */
export function emptyProgress() {
  return {
    currentFolder: '',
    folderCounter: '',
    processedMessages: 0,
    totalMessages: 0,
    transferredBytes: 0,
    elapsedSeconds: 0,
    warnings: /** @type {string[]} */ ([]),
    errors: /** @type {string[]} */ ([]),
    logLines: /** @type {string[]} */ ([]),
    debugLog: /** @type {string[]} */ ([]),
    finished: false,
    /** @type {Record<string, any> | null} the native verification summary */
    verification: null,
  };
}

/** The fields of the job being set up, as they start. */
export function newJob() {
  return {
    currentStep: 'welcome',
    jobType: /** @type {JobType | null} */ (null),
    sourceAccount: newAccount(),
    destinationAccount: newAccount(),
    localDestination: newLocalDestination(),
    sourceProvider: 'generic',
    destinationProvider: 'generic',
    /** @type {Record<string, any> | null} the last `run_preflight` answer */
    preflightResult: null,
    preflightLoading: false,
    jobOptions: defaultJobOptions(),
    /** @type {'idle' | 'running' | 'stopping' | 'completed' | 'cancelled' | 'failed'} */
    jobStatus: 'idle',
    savedJobKey: /** @type {string | null} */ (null),
    savedProfile: /** @type {{id: string, name: string} | null} */ (null),
    /** @type {{source: boolean, destination: boolean, vault?: import('../errors/vault-problem.js').VaultProblemKind}} */
    credentialNotice: { source: false, destination: false },
    recoveryUnsecured: false,
    /** @type {Progress} */
    jobProgress: emptyProgress(),
    /** @type {Record<string, any> | null} the finished job's report */
    jobReport: null,
    sourceConnectionOk: /** @type {boolean | null} */ (null),
    destinationConnectionOk: /** @type {boolean | null} */ (null),
    /** @type {{startTime: string, expected: number, error: string | null} | undefined} the running job's start */
    runInfo: undefined,
  };
}

/**
 * The whole wizard state when the page loads.
 * @param {string} locale the detected language
 */
export function initialWizardState(locale) {
  return {
    locale,
    largeView: false,
    /** @type {'system' | 'light' | 'dark'} */
    theme: 'system',
    country: '',
    countryOverride: '',
    pendingVaultPath: /** @type {string | null} */ (null),
    plainFoldersLeft: /** @type {string[]} */ ([]),
    ...newJob(),
  };
}

/** The wizard's store record, as built by `initialWizardState`. */
/** @typedef {ReturnType<typeof initialWizardState>} WizardState */
