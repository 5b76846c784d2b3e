// @ts-check
// The finished step's sequence as a list: the transfer, the check with its
// items appearing one by one, the packaging and the end.
import { verifyPhaseTitle } from '../../../shared/jobs/check-items.js';
import { useText } from '../../wizard-context.js';

/** @typedef {import('../../../shared/jobs/check-items.js').CheckItem} CheckItem */

const STATUS_SIGNS = { pass: '✓', warn: '!', fail: '✗', pending: '…' };

/**
 * @param {{phase: import('./use-finishing-sequence.js').Phase, shownItems: number, items: CheckItem[],
 *   packagingKind: string | null, jobType: string, syncDetail: string, archiveMade: boolean}} props
 */
export function FinishingPhases({ phase, shownItems, items, packagingKind, jobType, syncDetail, archiveMade }) {
  const t = useText();
  const phaseList = ['sync', 'verify', ...(packagingKind ? ['package'] : []), 'done'];
  const phaseAt = phaseList.indexOf(phase);
  const passed = items.filter((item) => item.status === 'pass').length;
  /** @param {string} name @param {boolean} finished */
  const phaseTitle = (name, finished) => {
    if (name === 'sync') return finished ? `finished.transferComplete.${jobType}` : `finished.finishingTransfer.${jobType}`;
    if (name === 'verify') return verifyPhaseTitle(items, finished);
    if (name === 'package' && packagingKind === 'zip') return finished ? 'finished.zipArchive' : 'finished.creatingZip';
    if (name === 'package') return finished ? 'finished.encryptedArchive' : 'finished.encryptingArchive';
    return 'finished.complete';
  };
  /** @param {string} name */
  const phaseDetail = (name) => {
    if (name === 'sync') return syncDetail;
    if (name === 'verify') return `${passed}/${items.length} ${t('finished.checksPassed')}`;
    if (name === 'package' && archiveMade) return `${t('finished.archiveCreated')} (${packagingKind === 'zip' ? '.zip' : '.qbvault'})`;
    return '';
  };
  return (
    <ol class="card phases" data-list="phases">
      {phaseList.map((name, index) => {
        const reached = index <= phaseAt;
        const finished = index < phaseAt || (name === 'done' && phase === 'done');
        return (
          <li key={name} data-phase-item={name} class={finished ? 'done' : reached ? 'active' : 'waiting'}>
            <span class={finished ? 'tick' : reached ? 'spinner' : 'dot'} aria-hidden="true">
              {finished ? '✓' : ''}
            </span>
            <div>
              <strong>{t(phaseTitle(name, finished))}</strong>
              {reached && phaseDetail(name) && <p class="hint">{phaseDetail(name)}</p>}
              {name === 'verify' && reached && (
                <ul class="check-items" data-list="check-items">
                  {items.slice(0, phase === 'verify' ? shownItems : items.length).map((item) => (
                    <li key={item.id} data-check={item.id} data-status={item.status} class={`check-${item.status}`}>
                      <span aria-hidden="true">{STATUS_SIGNS[item.status]}</span>
                      {item.label}
                      {item.detail && <span class="hint">{` — ${item.detail}`}</span>}
                    </li>
                  ))}
                </ul>
              )}
            </div>
          </li>
        );
      })}
    </ol>
  );
}
