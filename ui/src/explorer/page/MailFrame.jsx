// @ts-check
// The sandboxed frame that shows a prepared mail document: no scripts (the
// sandbox never gets allow-scripts), no referrer, links out through new
// windows that the native side hands to the system opener. Same-origin
// access only lets the page measure the content for the frame's height.
import { useEffect, useRef } from 'preact/hooks';

/** Lowest frame height (px). */
const MIN_HEIGHT = 80;

/** @param {{document: string, title: string}} props */
export function MailFrame({ document: html, title }) {
  const frame = useRef(/** @type {HTMLIFrameElement | null} */ (null));
  const observer = useRef(/** @type {ResizeObserver | null} */ (null));
  const fit = () => {
    const element = frame.current;
    const doc = element?.contentDocument;
    if (!element || !doc?.documentElement) return;
    element.style.height = `${Math.max(MIN_HEIGHT, doc.documentElement.scrollHeight)}px`;
  };
  const loaded = () => {
    fit();
    observer.current?.disconnect();
    const body = frame.current?.contentDocument?.body;
    if (body && typeof ResizeObserver === 'function') {
      observer.current = new ResizeObserver(fit);
      observer.current.observe(body);
    }
    // Images decode after the load event of a srcdoc document in some engines.
    setTimeout(fit, 300);
  };
  useEffect(() => () => observer.current?.disconnect(), []);
  return (
    <iframe
      ref={frame}
      class="mail-frame"
      title={title}
      sandbox="allow-same-origin allow-popups allow-popups-to-escape-sandbox"
      referrerpolicy="no-referrer"
      srcdoc={html}
      onLoad={loaded}
    />
  );
}
