// @ts-check
// Date, size and attachment filters, and the count of what they keep.
import { dateProblems, kilobytesToMegabytes, megabytesToKilobytes } from '../../shared/wizard/filters.js';
import { useText } from '../wizard-context.js';

/**
 * @param {{options: Record<string, any>, onOptions: (patch: Record<string, any>) => void, previewState: 'none' | 'current' | 'outdated',
 *   counting: boolean, previewFailed: boolean, anyFilter: boolean, onCount: () => void}} props
 */
export function FiltersBox({ options, onOptions, previewState, counting, previewFailed, anyFilter, onCount }) {
  const t = useText();
  const problems = dateProblems(options.dateFilterAfter, options.dateFilterBefore);
  const datesBad = problems.after || problems.before || problems.order;
  const dateField = (
    /** @type {'dateFilterAfter' | 'dateFilterBefore'} */ key,
    /** @type {string} */ label,
    /** @type {boolean} */ bad,
  ) => (
    <div class={bad ? 'field has-problem' : 'field'}>
      <label for={`filter-${key}`}>{t(label)}</label>
      <input
        id={`filter-${key}`}
        type="text"
        inputMode="numeric"
        data-field={key}
        placeholder="YYYY-MM-DD"
        maxLength={10}
        aria-invalid={bad}
        value={options[key] ?? ''}
        onInput={(event) => onOptions({ [key]: event.currentTarget.value.trim() || null })}
      />
      {bad && (
        <p class="field-problem" role="alert">
          {t('options.dateInvalid')}
        </p>
      )}
    </div>
  );
  const sizeField = (/** @type {'minSizeKB' | 'maxSizeKB'} */ key, /** @type {string} */ label) => (
    <div class="field">
      <label for={`filter-${key}`}>{t(label)}</label>
      <input
        id={`filter-${key}`}
        type="text"
        inputMode="decimal"
        data-field={key}
        value={kilobytesToMegabytes(options[key])}
        onChange={(event) => onOptions({ [key]: megabytesToKilobytes(event.currentTarget.value) })}
      />
    </div>
  );
  const countLabel = counting ? 'options.calculating' : previewState === 'current' ? 'options.updateResults' : 'options.calculatePreview';
  return (
    <section class="card filters" aria-labelledby="filters-title">
      <div class="section-head">
        <h2 id="filters-title" class="section-title">
          {t('options.filters')}
        </h2>
        {anyFilter && (
          <button
            type="button"
            class="link-button"
            data-action="clear-filters"
            onClick={() =>
              onOptions({ dateFilterAfter: null, dateFilterBefore: null, minSizeKB: null, maxSizeKB: null, attachmentFilter: 'all' })
            }
          >
            {t('options.clearFilters')}
          </button>
        )}
      </div>
      <div class="field-grid">
        {dateField('dateFilterAfter', 'options.sentAfter', problems.after)}
        {dateField('dateFilterBefore', 'options.sentBefore', problems.before)}
        {sizeField('minSizeKB', 'options.minSize')}
        {sizeField('maxSizeKB', 'options.maxSize')}
        <div class="field wide">
          <label for="filter-attachments">{t('options.attachments')}</label>
          <select
            id="filter-attachments"
            data-field="attachmentFilter"
            value={options.attachmentFilter ?? 'all'}
            onChange={(event) => onOptions({ attachmentFilter: event.currentTarget.value })}
          >
            <option value="all">{t('options.attachAll')}</option>
            <option value="with">{t('options.attachWith')}</option>
            <option value="without">{t('options.attachWithout')}</option>
          </select>
        </div>
      </div>
      {problems.order && (
        <p class="field-problem" role="alert">
          {t('options.dateOrder', { after: t('options.sentAfter'), before: t('options.sentBefore') })}
        </p>
      )}
      {anyFilter && (
        <div class="preview-row">
          <button type="button" data-action="count-preview" disabled={counting || datesBad} onClick={onCount}>
            {t(countLabel)}
          </button>
          {previewState === 'outdated' && !counting && (
            <span class="tag warning" data-preview-state="outdated">
              {t('options.outdated')}
              <button type="button" class="link-button" onClick={onCount} disabled={datesBad}>
                {t('options.recalculate')}
              </button>
            </span>
          )}
          {previewFailed && (
            <p class="notice notice-error" role="alert">
              {t('options.previewError')}
            </p>
          )}
        </div>
      )}
    </section>
  );
}
