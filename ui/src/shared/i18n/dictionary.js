// @ts-check
// The dictionary of the pages: one table per language, mapping dotted keys
// ("group.name") to texts. The text modules hold each group in all six
// languages side by side, so a missing translation shows where it belongs.
import errorTexts from './texts/errors.js';
import frameTexts from './texts/frame.js';
import helpArticles from './texts/help-articles.js';
import progressTexts from './texts/progress.js';
import setupStartTexts from './texts/setup-start.js';
import jobsQuitTexts from './texts/jobs-quit.js';
import jobsRecoveryTexts from './texts/jobs-recovery.js';
import explorerFrameTexts from './texts/explorer-frame.js';
import explorerSharedTexts from './texts/explorer-shared.js';
import explorerExtractTexts from './texts/explorer-extract.js';
import explorerViewerTexts from './texts/explorer-viewer.js';
import jobsVerifyTexts from './texts/jobs-verify.js';
import jobsPanelTexts from './texts/jobs-panel.js';
import jobsSettingsTexts from './texts/jobs-settings.js';
import setupAccountTexts from './texts/setup-account.js';
import jobsRunningTexts from './texts/jobs-running.js';
import setupProviderHelpTexts from './texts/setup-provider-help.js';
import jobsFinishedTexts from './texts/jobs-finished.js';
import setupCheckTexts from './texts/setup-check.js';
import jobsPackagingTexts from './texts/jobs-packaging.js';
import setupOptionsTexts from './texts/setup-options.js';

/** @typedef {Record<string, Record<string, Record<string, string>>>} TextGroups group → language → name → text */

/** @type {TextGroups[]} */
const MODULES = [
  frameTexts,
  errorTexts,
  progressTexts,
  helpArticles,
  setupStartTexts,
  jobsQuitTexts,
  jobsRecoveryTexts,
  explorerFrameTexts,
  explorerSharedTexts,
  explorerExtractTexts,
  explorerViewerTexts,
  jobsVerifyTexts,
  jobsPanelTexts,
  jobsSettingsTexts,
  setupAccountTexts,
  jobsRunningTexts,
  setupProviderHelpTexts,
  jobsFinishedTexts,
  setupCheckTexts,
  jobsPackagingTexts,
  setupOptionsTexts,
];

/**
 * @param {TextGroups[]} modules
 * @returns {Record<string, Record<string, string>>} language → key → text
 */
function flatten(modules) {
  /** @type {Record<string, Record<string, string>>} */
  const tables = {};
  for (const groups of modules) {
    for (const [group, languages] of Object.entries(groups)) {
      for (const [language, texts] of Object.entries(languages)) {
        tables[language] ??= {};
        for (const [name, value] of Object.entries(texts)) tables[language][`${group}.${name}`] = value;
      }
    }
  }
  return tables;
}

/** language → key → text */
export const DICTIONARY = flatten(MODULES);
