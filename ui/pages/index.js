// @ts-check
// The main window's page: the job wizard.
import '../src/styles/base.css';
import '../src/styles/main.css';
import '../src/styles/wizard.css';
import '../src/styles/jobs.css';
import { startMainPage } from '../src/main/start.jsx';

startMainPage(/** @type {HTMLElement} */ (document.getElementById('app')), window.__QUILLBOX__);
// index.html's splash, shown while this module loaded; the page's own splash
// now stands in its place.
document.getElementById('boot-splash')?.remove();

// Tests start a second instance of the page on a scripted bridge.
export { startMainPage };
