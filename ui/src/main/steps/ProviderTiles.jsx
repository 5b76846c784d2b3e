// @ts-check
// Up to five likely providers and "other provider", as large buttons.
import { tileLabel } from '../../shared/providers/catalogue.js';
import { providerTiles } from '../../shared/providers/countries.js';
import { useText, useWizard } from '../wizard-context.js';
import { ProviderBadge } from './ProviderBadge.jsx';

const selectCountry = (/** @type {Record<string, any>} */ s) => `${s.locale}|${s.country}|${s.countryOverride}`;

/**
 * @param {{side: 'source' | 'destination', onChoose: (id: string) => void}} props
 */
export function ProviderTiles({ side, onChoose }) {
  const t = useText();
  const [locale, country, countryOverride] = useWizard(selectCountry).split('|');
  const tiles = providerTiles(side, { locale, country, countryOverride });
  const prefix = side === 'source' ? 'source' : 'dest';
  return (
    <div class="provider-tiles-block">
      <h2 class="section-title">{t(side === 'source' ? 'source.selectProvider' : 'dest.destMailboxLabel')}</h2>
      <div class="provider-tiles">
        {tiles.map((preset) => (
          <button key={preset.id} type="button" class="provider-tile" data-provider={preset.id} onClick={() => onChoose(preset.id)}>
            <ProviderBadge id={preset.id} name={preset.displayName} />
            <span>{tileLabel(preset)}</span>
          </button>
        ))}
        <button type="button" class="provider-tile" data-provider="generic" onClick={() => onChoose('generic')}>
          <ProviderBadge id="generic" name="?" />
          <span>{t(`${prefix}.manual`)}</span>
        </button>
      </div>
    </div>
  );
}
