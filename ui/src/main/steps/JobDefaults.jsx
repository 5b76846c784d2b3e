// @ts-check
// The job's settings: duplicates, folder matching and subfolder for a move;
// the recovery code for an encrypted archive.
import { useEffect, useRef, useState } from 'preact/hooks';
import { countText } from '../../shared/i18n/lookup.js';
import { isSpecificProvider, presetById } from '../../shared/providers/catalogue.js';
import { ChoiceCards } from '../controls/ChoiceCards.jsx';
import { selectFields, useText, useWizard } from '../wizard-context.js';
import { takeHighlight } from './option-highlight.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */

const selectDefaults = selectFields(
  'locale',
  'jobType',
  'jobOptions',
  'localDestination',
  'preflightResult',
  'destinationAccount',
  'destinationProvider',
);

/** How long a pointed-at option stays outlined, in milliseconds. */
const OUTLINE_MS = 2200;

/**
 * @param {{onOptions: (patch: Record<string, any>) => void}} props
 */
export function JobDefaults({ onOptions }) {
  const t = useText();
  const state = useWizard(selectDefaults);
  const options = state.jobOptions;
  const avoid = useRef(/** @type {HTMLInputElement | null} */ (null));
  const [outlined, setOutlined] = useState(false);

  useEffect(() => {
    if (takeHighlight() !== 'avoidDuplicates' || !avoid.current) return undefined;
    avoid.current.scrollIntoView({ block: 'center' });
    avoid.current.focus();
    setOutlined(true);
    const timer = setTimeout(() => setOutlined(false), OUTLINE_MS);
    return () => clearTimeout(timer);
  }, []);

  if (state.jobType !== 'migration') {
    return (
      <section class="card defaults" aria-labelledby="defaults-title">
        <h2 id="defaults-title" class="section-title">
          {t('options.defaults')}
        </h2>
        <p class="muted">{t('options.localSkipNote')}</p>
        {state.localDestination.packaging === 'encrypted' && (
          <label class="check-row">
            <input
              type="checkbox"
              data-option="recoveryCode"
              checked={Boolean(options.recoveryCode)}
              onChange={(event) => onOptions({ recoveryCode: event.currentTarget.checked })}
            />
            <span>
              {t('options.recoveryCode')}
              <small class="muted">{t('options.recoveryCodeHelp')}</small>
            </span>
          </label>
        )}
      </section>
    );
  }

  const destination = state.destinationAccount;
  const prefixSet =
    String(options.destinationFolderPrefix ?? '')
      .replace(/^[/.]+|[/.]+$/g, '')
      .trim() !== '';
  const target = isSpecificProvider(state.destinationProvider) ? presetById(state.destinationProvider)?.displayName : destination.imapHost;
  const held = Number(state.preflightResult?.destinationMessages) || 0;
  return (
    <section class="card defaults" aria-labelledby="defaults-title">
      <h2 id="defaults-title" class="section-title">
        {t('options.defaults')}
      </h2>
      <label class={outlined ? 'check-row outlined' : 'check-row'}>
        <input
          ref={avoid}
          type="checkbox"
          data-option="avoidDuplicates"
          checked={Boolean(options.avoidDuplicates)}
          onChange={(event) => onOptions({ avoidDuplicates: event.currentTarget.checked })}
        />
        <span>
          {t('options.avoidDuplicates')}
          <small class="muted">{t('options.avoidDuplicatesHelp')}</small>
          {held > 0 && <small class="warning-text">{countText('options.destinationHasMail', held, state.locale)}</small>}
        </span>
      </label>
      <label class="check-row">
        <input
          type="checkbox"
          data-option="checkDestinationDuplicates"
          checked={Boolean(options.checkDestinationDuplicates)}
          onChange={(event) => onOptions({ checkDestinationDuplicates: event.currentTarget.checked })}
        />
        <span>
          {t('options.checkDuplicates')}
          <small class={options.checkDestinationDuplicates ? 'muted' : 'warning-text'}>{t('options.checkDuplicatesWarn')}</small>
        </span>
      </label>
      <label class="check-row">
        <input
          type="checkbox"
          data-option="automapCommonFolders"
          disabled={prefixSet}
          checked={!prefixSet && Boolean(options.automapCommonFolders)}
          onChange={(event) => onOptions({ automapCommonFolders: event.currentTarget.checked })}
        />
        <span>
          {t('options.automap')}
          {prefixSet && <small class="muted">{t('options.automapOffWithSubfolder')}</small>}
        </span>
      </label>
      <div class="field">
        <p class="muted">
          {t('options.destPrefixTarget')} <strong>{destination.email}</strong> ({target})
        </p>
        <label for="dest-prefix">{t('options.destPrefix')}</label>
        <input
          id="dest-prefix"
          type="text"
          data-option="destinationFolderPrefix"
          placeholder={t('options.destPrefixPlaceholder')}
          value={options.destinationFolderPrefix ?? ''}
          onInput={(event) => onOptions({ destinationFolderPrefix: event.currentTarget.value.replace(/[/\\]/g, '-') })}
        />
        <p class="field-hint">
          {t('options.destPrefixHelp')} {t('options.destPrefixSlashHint')}
        </p>
      </div>
      <fieldset class="option-group">
        <legend>{t('options.runMode')}</legend>
        <ChoiceCards
          name="run-mode"
          field="runMode"
          value={Boolean(options.dryRun)}
          choices={[
            { value: false, title: t('options.fullSync'), description: t('options.fullSyncDesc') },
            { value: true, title: t('options.dryRun'), description: t('options.dryRunDesc') },
          ]}
          onChoose={(dryRun) => onOptions({ dryRun, justFolderSizes: false, justCreateFolders: false })}
        />
      </fieldset>
    </section>
  );
}
