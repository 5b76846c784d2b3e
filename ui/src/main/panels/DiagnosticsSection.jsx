// @ts-check
// The settings panel's diagnostics: the log folder and the newest run log.
import { useState } from 'preact/hooks';
import { useBridge } from '../bridge-context.js';
import { useText } from '../wizard-context.js';

export function DiagnosticsSection() {
  const t = useText();
  const bridge = useBridge();
  const [note, setNote] = useState(/** @type {string | null} */ (null));
  const openLogs = () => {
    setNote(null);
    bridge.invoke('open_logs_folder').catch(() => setNote('settings.noLog'));
  };
  const copyLog = async () => {
    setNote(null);
    try {
      const log = await bridge.invoke('newest_run_log');
      if (typeof log !== 'string' || !log) throw new Error('no log');
      await bridge.plugin('clipboard|write_text', { text: log });
      setNote('settings.logCopied');
    } catch {
      setNote('settings.noLog');
    }
  };
  return (
    <section class="settings-diagnostics">
      <h3>{t('settings.diagnostics')}</h3>
      <p class="hint">{t('settings.diagnosticsHint')}</p>
      <div class="button-row">
        <button type="button" data-action="open-logs" onClick={openLogs}>
          {t('welcome.openLogs')}
        </button>
        <button type="button" data-action="copy-log" onClick={copyLog}>
          {t('settings.copyLog')}
        </button>
      </div>
      {note && (
        <p class="hint" data-field="diagnostics-note" role="status">
          {t(note)}
        </p>
      )}
    </section>
  );
}
