// @ts-check
// The language choice at the very first start.
import { useState } from 'preact/hooks';
import { LANGUAGES } from '../shared/i18n/languages.js';
import { FIRST_START_TEXTS } from './first-start-texts.js';

/**
 * @param {{initial: string, onChoose: (locale: string) => void}} props
 */
export function FirstStartDialog({ initial, onChoose }) {
  const [chosen, setChosen] = useState(initial);
  const texts = FIRST_START_TEXTS[chosen] ?? FIRST_START_TEXTS.en;
  return (
    <div class="first-start" role="dialog" aria-modal="true" aria-labelledby="first-start-title">
      <div class="first-start-card">
        <img class="first-start-logo" src="./logo.svg" alt="" />
        <h1 id="first-start-title">{texts.title}</h1>
        <p class="muted">{texts.subtitle}</p>
        <div class="language-grid">
          {LANGUAGES.map(({ code, name }) => (
            <button
              type="button"
              key={code}
              data-language={code}
              class={code === chosen ? 'language-choice selected' : 'language-choice'}
              aria-pressed={code === chosen}
              onClick={() => setChosen(code)}
            >
              <span class="language-tag">{code.toUpperCase()}</span>
              <span>{name}</span>
            </button>
          ))}
        </div>
        <button type="button" class="primary" data-action="first-start-continue" onClick={() => onChoose(chosen)}>
          {texts.button}
        </button>
      </div>
    </div>
  );
}
