// @ts-check
// The provider list: a button that opens a searchable list of presets.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { presetById } from '../../shared/providers/catalogue.js';
import { providerChoices, searchProviders } from '../../shared/providers/countries.js';
import { useText, useWizard } from '../wizard-context.js';
import { ProviderBadge } from './ProviderBadge.jsx';

const selectCountry = (/** @type {Record<string, any>} */ s) => `${s.locale}|${s.country}|${s.countryOverride}`;

/**
 * Moves the focus to the next or previous entry of the open list; from the
 * search field down to the first entry.
 * @param {HTMLElement} popover
 * @param {number} step
 */
function moveFocus(popover, step) {
  const entries = /** @type {HTMLElement[]} */ ([...popover.querySelectorAll('li button')]);
  const at = entries.indexOf(/** @type {HTMLElement} */ (document.activeElement));
  const next = at < 0 ? (step > 0 ? 0 : -1) : at + step;
  if (next < 0) popover.querySelector('input')?.focus();
  else entries[Math.min(next, entries.length - 1)]?.focus();
}

/**
 * @param {{side: 'source' | 'destination', value: string, onChoose: (id: string) => void}} props
 */
export function ProviderSelect({ side, value, onChoose }) {
  const t = useText();
  const id = useId();
  const [locale, country, countryOverride] = useWizard(selectCountry).split('|');
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const search = useRef(/** @type {HTMLInputElement | null} */ (null));
  const root = useRef(/** @type {HTMLDivElement | null} */ (null));

  useEffect(() => {
    if (!open) return undefined;
    search.current?.focus();
    const close = (/** @type {MouseEvent} */ event) => {
      if (root.current && !root.current.contains(/** @type {Node} */ (event.target))) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);

  const choices = query.trim() ? searchProviders(query) : providerChoices(side, { locale, country, countryOverride });
  const current = presetById(value);
  const nameOf = (/** @type {import('../../shared/providers/catalogue.js').Preset} */ preset) =>
    preset.id === 'generic' || preset.id === 'other' ? t('account.providerManual') : preset.displayName;
  const choose = (/** @type {string} */ choice) => {
    setOpen(false);
    setQuery('');
    onChoose(choice);
  };
  return (
    <div class="field provider-select" ref={root}>
      <span id={`${id}-label`} class="field-label">
        {t('account.provider')}
      </span>
      <button
        type="button"
        class="select-button"
        data-field="provider"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-labelledby={`${id}-label`}
        onClick={() => setOpen(!open)}
      >
        {current ? (
          <>
            <ProviderBadge id={current.id} name={current.displayName} />
            <span>{nameOf(current)}</span>
          </>
        ) : (
          <span class="muted">{t('placeholder.select')}</span>
        )}
        <span class="select-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        // biome-ignore lint/a11y/noStaticElementInteractions: the keys of the search field and the options bubble up to here
        <div
          class="select-popover"
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.stopPropagation();
              setOpen(false);
            } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              event.preventDefault();
              moveFocus(event.currentTarget, event.key === 'ArrowDown' ? 1 : -1);
            }
          }}
        >
          <input
            ref={search}
            type="search"
            data-field="provider-search"
            placeholder={t('account.searchProvider')}
            aria-label={t('account.searchProvider')}
            value={query}
            onInput={(event) => setQuery(event.currentTarget.value)}
          />
          {/* biome-ignore lint/a11y/noNoninteractiveElementToInteractiveRole: a list box of provider buttons */}
          <ul role="listbox" aria-labelledby={`${id}-label`}>
            {choices.map((preset) => (
              // biome-ignore lint/a11y/useFocusableInteractive: the option's button takes the focus
              // biome-ignore lint/a11y/noNoninteractiveElementToInteractiveRole: each entry is an option of the list box
              <li key={preset.id} role="option" aria-selected={preset.id === value}>
                <button type="button" data-provider={preset.id} onClick={() => choose(preset.id)}>
                  <ProviderBadge id={preset.id} name={preset.displayName} />
                  <span class="option-name">{nameOf(preset)}</span>
                  <span class="option-server muted">{preset.imapHost}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
