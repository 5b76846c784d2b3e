// The print window's page. The document hand-over builds on this shell.
import '../src/styles/base.css';
import { applyStoredLanguage } from '../src/shared/page-language.js';

applyStoredLanguage(window.localStorage);
