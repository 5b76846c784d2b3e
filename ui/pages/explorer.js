// The explorer window's page. Its reader and views build on this shell.
import '../src/styles/base.css';
import { applyStoredLanguage } from '../src/shared/page-language.js';
import { text } from '../src/shared/i18n/lookup.js';

const locale = applyStoredLanguage(window.localStorage);
const page = /** @type {HTMLElement} */ (document.getElementById('page'));
const heading = document.createElement('h1');
heading.textContent = text('welcome.explorerTitle', locale);
page.append(heading);
