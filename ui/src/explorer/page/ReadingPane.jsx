// @ts-check
// The reading pane: header lines, attachments to save, the body (sanitised
// HTML in a sandboxed frame, or plain text with links), blocked remote
// content with "load images", the source view, and printing the message.
import DOMPurify from 'dompurify';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { textFor } from './text-for.js';
import { MailFrame } from './MailFrame.jsx';
import { prepareMailHtml, wrapMailDocument } from './mail-html.js';
import {
  attachmentFileName,
  binarySize,
  messageDate,
  personsText,
  plainTextHtml,
  sourceFileName,
  unnamedReadError,
} from './message-format.js';

/** Source bytes shown at most. */
export const SOURCE_VIEW_BYTES = 2_097_152;
/** How long "Copied" shows (ms). */
const COPIED_MS = 2000;

/** @typedef {import('../engine/reader-interface.js').LoadedMessage} LoadedMessage */

/**
 * @param {{id: number | null, locale: string, source: any, busyPrinting: boolean,
 *   saveFile: (name: string, bytes: Uint8Array) => Promise<string | null>,
 *   copyText: (value: string) => Promise<boolean>,
 *   card: (kind: 'info' | 'error', title: string, body: string) => void,
 *   onPrint: (id: number) => void, onBack?: () => void}} props
 */
export function ReadingPane({ id, locale, source, busyPrinting, saveFile, copyText, card, onPrint, onBack }) {
  const t = textFor(locale);
  const [state, setState] = useState(/** @type {{id: number, message?: LoadedMessage, error?: boolean} | null} */ (null));
  const [allowRemote, setAllowRemote] = useState(false);
  const [mode, setMode] = useState(/** @type {'view' | 'source'} */ ('view'));
  const [raw, setRaw] = useState(/** @type {{id: number, text: string, truncated: boolean, generated: boolean} | null} */ (null));
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef(/** @type {ReturnType<typeof setTimeout> | undefined} */ (undefined));

  useEffect(() => {
    setAllowRemote(false);
    setRaw(null);
    if (id === null) {
      setState(null);
      return undefined;
    }
    let current = true;
    setState({ id });
    source.loadMessage(id).then(
      (/** @type {LoadedMessage} */ message) => current && setState({ id, message }),
      (/** @type {any} */ error) => {
        if (!current || error?.name === 'ReadClosedError') return;
        setState({ id, error: true });
        card('error', t('viewer.noticeReadErrorTitle'), unnamedReadError(t('viewer.readError')));
      },
    );
    return () => {
      current = false;
    };
  }, [id, source]);

  useEffect(() => {
    if (mode !== 'source' || id === null || raw?.id === id) return undefined;
    let current = true;
    source.loadRaw(id, SOURCE_VIEW_BYTES).then(
      (/** @type {import('../engine/reader-interface.js').RawSource} */ r) => {
        if (current) setRaw({ id, text: new TextDecoder().decode(r.bytes), truncated: r.truncated, generated: r.generated });
      },
      () => current && setRaw({ id, text: '', truncated: false, generated: false }),
    );
    return () => {
      current = false;
    };
  }, [mode, id, source, raw]);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const message = state?.message;
  const body = useMemo(() => {
    if (!message) return null;
    if (message.html) return prepareMailHtml(DOMPurify, message.html, { attachments: message.attachments, allowRemote, lang: locale });
    if (message.text)
      return {
        document: wrapMailDocument('', `<div style="white-space:pre-wrap">${plainTextHtml(message.text)}</div>`, false, locale),
        blocked: 0,
      };
    return null;
  }, [message, allowRemote, locale]);

  if (id === null) return <div class="pane-empty muted">{t('viewer.selectMessage')}</div>;
  if (state?.error)
    return (
      <div class="pane-empty" role="alert">
        {unnamedReadError(t('viewer.readError'))}
      </div>
    );
  if (!message)
    return (
      <div class="pane-empty muted" aria-busy="true">
        {t('viewer.loadingMessage')}
      </div>
    );

  const header = message.header;
  const attachments = message.attachments.filter((a) => !a.inline);
  const saveSource = async () => {
    let bytes;
    try {
      const full = await source.loadRaw(header.id, Number.MAX_SAFE_INTEGER);
      bytes = full.bytes;
    } catch {
      card('error', t('viewer.noticeReadErrorTitle'), t('explorer.err.generic'));
      return;
    }
    await saveFile(sourceFileName(header.subject, header.date, t('viewer.sourceFileBase')), bytes);
  };
  const copySource = async () => {
    if (await copyText(raw?.text ?? '')) {
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } else card('error', t('viewer.noticeCopyFailedTitle'), t('viewer.noticeCopyFailedText'));
  };

  return (
    <article class="reading-pane" aria-label={t('viewer.readerLabel')}>
      <div class="pane-tools">
        {onBack && (
          <button type="button" class="narrow-only" onClick={onBack}>
            {t('viewer.back')}
          </button>
        )}
        {/* biome-ignore lint/a11y/useSemanticElements: a row of toggle buttons, not a form's fieldset */}
        <div class="segmented" role="group" aria-label={t('viewer.readerModeLabel')}>
          <button type="button" aria-pressed={mode === 'view'} onClick={() => setMode('view')}>
            {t('viewer.readerModeView')}
          </button>
          <button type="button" aria-pressed={mode === 'source'} id="reader-source" onClick={() => setMode('source')}>
            {t('viewer.readerModeSource')}
          </button>
        </div>
        <button type="button" id="reader-print" title={t('viewer.savePdfHint')} disabled={busyPrinting} onClick={() => onPrint(header.id)}>
          {t('viewer.savePdf')}
        </button>
      </div>
      <h2 class="pane-subject">{header.subject || t('viewer.noSubject')}</h2>
      <dl class="pane-headers">
        <dt>{t('viewer.from')}</dt>
        <dd>{personsText(message.fromList) || t('viewer.unknownSender')}</dd>
        {message.toList.length > 0 && (
          <>
            <dt>{t('viewer.to')}</dt>
            <dd>{personsText(message.toList)}</dd>
          </>
        )}
        {message.ccList.length > 0 && (
          <>
            <dt>{t('viewer.cc')}</dt>
            <dd>{personsText(message.ccList)}</dd>
          </>
        )}
        <dt>{t('viewer.date')}</dt>
        <dd>{messageDate(header.date, locale)}</dd>
      </dl>
      {attachments.length > 0 && (
        <section class="pane-attachments" aria-label={t('viewer.attachments')}>
          <h3>{t('viewer.attachments')}</h3>
          <ul>
            {attachments.map((a, index) => (
              <li key={index}>
                <span class="att-name">{a.name || 'attachment'}</span>
                <span class="muted">{binarySize(a.size, locale)}</span>
                <button
                  type="button"
                  class="att-save"
                  aria-label={t('viewer.downloadNamed', { name: a.name })}
                  onClick={() => saveFile(attachmentFileName(a.name), a.data)}
                >
                  {t('viewer.download')}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {mode === 'view' ? (
        <>
          {message.bodyNote && <p class="body-note">{t(message.bodyNote === 'rtf' ? 'viewer.rtfOnlyNote' : 'viewer.previewOnlyNote')}</p>}
          {body && body.blocked > 0 && !allowRemote && (
            <div class="blocked-bar" role="status">
              <span id="blocked-count" data-count={body.blocked}>
                {t('viewer.imagesBlocked', { count: body.blocked })}
              </span>
              <button type="button" id="load-images" onClick={() => setAllowRemote(true)}>
                {t('viewer.loadImages')}
              </button>
            </div>
          )}
          {body ? (
            <MailFrame key={`${header.id}-${allowRemote}`} document={body.document} title={header.subject || t('viewer.noSubject')} />
          ) : (
            <p class="muted">{t('viewer.noContent')}</p>
          )}
        </>
      ) : (
        <section class="source-view" aria-label={t('viewer.sourceTitle')}>
          <div class="source-tools">
            <button type="button" id="source-copy" onClick={copySource} disabled={!raw}>
              {copied ? t('viewer.sourceCopied') : t('viewer.sourceCopy')}
            </button>
            <button type="button" id="source-save" onClick={saveSource}>
              {t('viewer.sourceSave')}
            </button>
          </div>
          {raw?.generated && <p class="muted">{t('viewer.sourceGenerated')}</p>}
          <pre id="source-text">{raw ? raw.text : '…'}</pre>
          {raw?.truncated && (
            <p class="muted" id="source-truncated">
              {t('viewer.sourceTruncated')}
            </p>
          )}
        </section>
      )}
    </article>
  );
}
