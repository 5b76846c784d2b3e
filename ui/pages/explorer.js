// @ts-check
// The explorer window's page: open local mail files, folders, ZIP files and
// encrypted archives, read and search them; contacts and calendar from
// Outlook files.
import '../src/styles/base.css';
import '../src/styles/explorer.css';
import { startExplorerPage } from '../src/explorer/page/start-explorer.jsx';

const bridge = /** @type {any} */ (window).__QUILLBOX__;
const root = /** @type {HTMLElement} */ (document.getElementById('page'));
if (bridge) startExplorerPage(root, bridge);
export { startExplorerPage };
