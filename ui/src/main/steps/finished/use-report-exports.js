// @ts-check
// The finished step's report menu: the job report as HTML or JSON and the
// diagnostic log, each saved through the native save dialog.
import { useState } from 'preact/hooks';
import { exportFailedText } from '../../../shared/errors/error-text.js';
import { reportFileName } from '../../../shared/jobs/job-record.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizardStore } from '../../wizard-context.js';
import { debugLogText } from './debug-log.js';
import { saveTextFile } from './save-text.js';

/**
 * @param {{jobType: string, report: Record<string, any> | null, locale: string}} job
 * @returns {{exportReport: (format: 'html' | 'json') => Promise<void>, exportDebugLog: () => Promise<void>,
 *   failure: string | null, setFailure: (failure: string | null) => void}}
 */
export function useReportExports({ jobType, report, locale }) {
  const t = useText();
  const store = useWizardStore();
  const bridge = useBridge();
  const [failure, setFailure] = useState(/** @type {string | null} */ (null));

  /** @param {string} name @param {string} filter @param {() => Promise<string>} contents */
  const save = async (name, filter, contents) => {
    setFailure(null);
    try {
      await saveTextFile(bridge, {
        name,
        title: t('finished.saveReport'),
        filter,
        allFiles: t('finished.allFiles'),
        contents: await contents(),
      });
    } catch (error) {
      setFailure(exportFailedText(error, locale));
    }
  };
  const exportReport = (/** @type {'html' | 'json'} */ format) =>
    save(reportFileName(jobType, format), format === 'html' ? 'HTML Report' : 'JSON Report', async () =>
      String(await bridge.invoke('export_report', { report, format, locale })),
    );
  const exportDebugLog = () =>
    save(reportFileName(jobType, 'log'), t('finished.debugLog'), async () => {
      const [lines, info] = await Promise.all([
        bridge.invoke('get_debug_log').catch(() => []),
        bridge.plugin('app|info').catch(() => ({ version: '', platform: '' })),
      ]);
      return debugLogText({ state: store.get(), report, fullLog: Array.isArray(lines) ? lines : [], appInfo: info, now: new Date() });
    });
  return { exportReport, exportDebugLog, failure, setFailure };
}
