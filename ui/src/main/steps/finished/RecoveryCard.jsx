// @ts-check
// The recovery code of a fresh encrypted archive, with copy, save and print.
// While the card is shown the page carries "printing-recovery", so that the
// print style sheet prints only the recovery sheet.
import { useEffect, useRef, useState } from 'preact/hooks';
import { lastComponent } from '../../../shared/jobs/packaging-rules.js';
import { displayCode, recoveryFileName, recoveryFileText } from '../../../shared/recovery/recovery-code.js';
import { useBridge } from '../../bridge-context.js';
import { useText, useWizardStore } from '../../wizard-context.js';
import { saveTextFile } from './save-text.js';

/** How long "Copied" stays, in milliseconds. */
const COPIED_MS = 3000;

/** @param {{code: string, archivePath: string}} props */
export function RecoveryCard({ code, archivePath }) {
  const t = useText();
  const bridge = useBridge();
  const store = useWizardStore();
  const [note, setNote] = useState(/** @type {string | null} */ (null));
  const copyButton = useRef(/** @type {HTMLButtonElement | null} */ (null));
  const noteTimer = useRef(0);
  const file = recoveryFileName(archivePath);
  const shownCode = displayCode(code);

  useEffect(() => {
    document.body.classList.add('printing-recovery');
    return () => {
      document.body.classList.remove('printing-recovery');
      clearTimeout(noteTimer.current);
    };
  }, []);

  const secured = () => store.update((s) => ({ ...s, recoveryUnsecured: false }));
  const say = (/** @type {string} */ key, lasting = true) => {
    setNote(t(key));
    clearTimeout(noteTimer.current);
    if (!lasting) noteTimer.current = window.setTimeout(() => setNote(null), COPIED_MS);
  };
  const copy = async () => {
    try {
      await bridge.plugin('clipboard|write_text', { text: shownCode });
      secured();
      say('recovery.copied', false);
    } catch {
      say('recovery.copyFailed');
    }
  };
  const save = async () => {
    try {
      const { name, contents } = recoveryFileText(archivePath, code, t);
      const written = await saveTextFile(bridge, {
        name,
        title: t('recovery.saveDialogTitle'),
        filter: t('finished.textFile'),
        allFiles: t('finished.allFiles'),
        contents,
      });
      if (written) {
        secured();
        say('recovery.saved');
      }
    } catch {
      say('recovery.saveFailed');
    }
  };
  const print = () => {
    try {
      window.print();
      secured();
    } catch {
      say('recovery.printFailed');
    }
  };

  return (
    <section class="card recovery-card" data-card="recovery" id="recovery-card">
      <h2>{t('recovery.title')}</h2>
      <p>{t('recovery.intro')}</p>
      <p class="recovery-code" data-field="recovery-code">
        {shownCode}
      </p>
      <p class="hint">{t('recovery.oneCode')}</p>
      <div class="button-row">
        <button type="button" ref={copyButton} data-action="recovery-copy" onClick={copy}>
          {t('recovery.copy')}
        </button>
        <button type="button" data-action="recovery-save" onClick={save}>
          {t('recovery.save')}
        </button>
        <button type="button" data-action="recovery-print" onClick={print}>
          {t('recovery.print')}
        </button>
      </div>
      {note && (
        <p class="hint" role="status">
          {note}
        </p>
      )}
      <ul class="hint">
        <li>{t('recovery.once')}</li>
        <li>{t('recovery.keepApart')}</li>
        <li>{t('recovery.fileHint', { file })}</li>
        <li>{t('recovery.bothFiles', { file })}</li>
        <li>{t('recovery.noPassword')}</li>
      </ul>
      <div class="recovery-sheet" aria-hidden="true">
        <h1>{t('recovery.fileHeading')}</h1>
        <p>{t('recovery.fileArchive', { name: lastComponent(archivePath) })}</p>
        <p class="recovery-code">{shownCode}</p>
        <p>{t('recovery.oneCode')}</p>
        <p>{t('recovery.intro')}</p>
        <p>{t('recovery.keepApart')}</p>
        <p>{t('recovery.fileHint', { file })}</p>
        <p>{t('recovery.bothFiles', { file })}</p>
        <p>{t('recovery.noPassword')}</p>
      </div>
    </section>
  );
}
