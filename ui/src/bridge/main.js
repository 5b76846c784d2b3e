// @ts-check
// Entry of the script the native side injects into the top frame of the
// application's pages. The native side prepends window.__QUILLBOX_BOOT__; it is
// read once and removed, so the token lives only in this closure. The same
// goes for the function through which large byte answers reach the page.
import { createBridge } from './bridge.js';

const scope = /** @type {any} */ (window);
const boot = scope.__QUILLBOX_BOOT__;
delete scope.__QUILLBOX_BOOT__;
const pageBytes = scope.__QUILLBOX_PAGE_BYTES__;
delete scope.__QUILLBOX_PAGE_BYTES__;
if (boot && !scope.__QUILLBOX__) {
  const { bridge, dispatch } = createBridge(boot, window.fetch.bind(window), pageBytes ?? undefined);
  Object.defineProperty(window, '__QUILLBOX__', { value: bridge });
  Object.defineProperty(window, '__QUILLBOX_DISPATCH__', { value: dispatch });
}
