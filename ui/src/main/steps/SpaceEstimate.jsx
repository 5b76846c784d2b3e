// @ts-check
// The disk space a local job needs against what is free.
import { formatSize } from '../../shared/i18n/format.js';
import { useText, useWizard } from '../wizard-context.js';

const selectLocale = (/** @type {Record<string, any>} */ s) => s.locale;

/**
 * @param {{need: import('../../shared/wizard/space.js').SpaceNeed, freeBytes: number}} props
 */
export function SpaceEstimate({ need, freeBytes }) {
  const t = useText();
  const locale = useWizard(selectLocale);
  const short = need.fits === false;
  return (
    <p class={short ? 'space-estimate short' : 'space-estimate'} data-fits={String(need.fits)}>
      {t('space.need', { need: formatSize(need.needBytes, locale), free: formatSize(freeBytes, locale) })}
      {need.reason && ` ${t(`space.reason.${need.reason}`)}`}
      {short && ` ${t('space.tooLittle')}`}
    </p>
  );
}
