// @ts-check
// Start-up of the explorer window: settings from the main window (live
// through storage events), the parse worker, the frame's actions, the view.
import { Component, render } from 'preact';
import { followAppearance } from '../../main/appearance.js';
import { detectLanguage, isLanguage } from '../../shared/i18n/languages.js';
import { text } from '../../shared/i18n/lookup.js';
import { SETTINGS_KEY, readSettings } from '../../shared/settings.js';
import { createStore } from '../../shared/store.js';
import { createFileSource } from '../engine/file-source.js';
import { ExplorerApp } from './ExplorerApp.jsx';
import { createExplorerActions } from './explorer-actions.js';
import { createMailController } from './mail-controller.js';

/** @param {Storage} storage */
function appearanceOf(storage) {
  const s = readSettings(storage);
  return { locale: isLanguage(s.locale) ? s.locale : detectLanguage(navigator.language), theme: s.theme, largeView: s.largeView === true };
}

/** Shows "explorer.loadFailed" when drawing fails, with retry and close. */
class Guard extends Component {
  constructor() {
    super();
    this.state = { failed: false };
  }

  componentDidCatch() {
    this.setState({ failed: true });
  }

  render() {
    const { locale, bridge, children } = /** @type {any} */ (this.props);
    if (!this.state.failed) return children;
    return (
      <div class="load-failed" role="alert">
        <p>{text('explorer.loadFailed', locale)}</p>
        <button type="button" onClick={() => bridge.plugin('window|close', {}).catch(() => {})}>
          {text('explorer.closeWindow', locale)}
        </button>
        <button type="button" class="primary" onClick={() => this.setState({ failed: false })}>
          {text('explorer.loadRetry', locale)}
        </button>
      </div>
    );
  }
}

/**
 * @param {HTMLElement} root
 * @param {any} bridge
 * @param {{createWorker?: () => any}} [options]
 */
export function startExplorerPage(root, bridge, options = {}) {
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  const storage = window.localStorage;
  const settings = createStore(appearanceOf(storage));
  followAppearance(settings);
  const setTitle = () => {
    const title = text('welcome.explorerTitle', settings.get().locale);
    document.title = title;
    bridge.plugin?.('window|set_title', { title }).catch(() => {});
  };
  setTitle();
  window.addEventListener('storage', (event) => {
    if (event.key !== null && event.key !== SETTINGS_KEY) return;
    const before = settings.get().locale;
    settings.set(appearanceOf(storage));
    if (settings.get().locale !== before) setTitle();
  });

  const source = createFileSource({
    invoke: (name, args) => bridge.invoke(name, args),
    createWorker: options.createWorker ?? (() => /** @type {any} */ (new Worker('parse-worker.js', { type: 'module' }))),
  });
  const locale = () => settings.get().locale;
  const mail = createMailController({ source, locale });
  const actions = createExplorerActions({ bridge, locale, openMail: mail.openMail });
  source.setSinglesName(text('viewer.singleFiles', locale())).catch(() => {});

  const draw = () =>
    render(
      <Guard locale={locale()} bridge={bridge}>
        <ExplorerApp locale={locale()} bridge={bridge} source={source} storage={storage} actions={actions} mail={mail} />
      </Guard>,
      root,
    );
  settings.subscribe(draw);
  draw();
  actions.listen();
  return { source, actions, mail };
}
