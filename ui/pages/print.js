// @ts-check
// The print window's page: shows the document handed over by print_document.
import { startPrintPage } from '../src/print/print-page.js';

const bridge = /** @type {any} */ (window).__QUILLBOX__;
if (bridge) startPrintPage({ window, document, bridge });
