// @ts-check
// The filter preview of the options step: how many messages of each folder
// the filters keep, counted on request; a later change of a filter or of the
// selection makes the counts outdated. Only the newest count is applied.
import { useRef, useState } from 'preact/hooks';
import { useBridge } from '../bridge-context.js';
import { useMounted } from '../use-after-unmount.js';

/**
 * What the preview was counted for; any change makes it outdated.
 * @param {import('../../shared/wizard/records.js').JobOptions} options
 * @param {Set<string>} selected
 * @returns {string}
 */
function previewKey(options, selected) {
  const { dateFilterAfter, dateFilterBefore, minSizeKB, maxSizeKB, attachmentFilter } = options;
  return JSON.stringify([dateFilterAfter, dateFilterBefore, minSizeKB, maxSizeKB, attachmentFilter, [...selected].sort()]);
}

/**
 * @param {{options: import('../../shared/wizard/records.js').JobOptions, selected: Set<string>,
 *   source: import('../../shared/wizard/records.js').Account, move: boolean}} job
 * @returns {{previewState: 'none' | 'current' | 'outdated', counts: Map<string, number> | null, counting: boolean,
 *   previewFailed: boolean, count: () => Promise<void>}}
 */
export function useFilterPreview({ options, selected, source, move }) {
  const bridge = useBridge();
  const mounted = useMounted();
  const [preview, setPreview] = useState(/** @type {{counts: Map<string, number>, key: string} | null} */ (null));
  const [counting, setCounting] = useState(false);
  const [previewFailed, setPreviewFailed] = useState(false);
  const countRun = useRef(0);
  const currentKey = previewKey(options, selected);

  const count = async () => {
    const run = ++countRun.current;
    const key = currentKey;
    setCounting(true);
    setPreviewFailed(false);
    try {
      const answer = await bridge.invoke('count_filtered_messages', {
        source,
        dateAfter: options.dateFilterAfter || null,
        dateBefore: options.dateFilterBefore || null,
        attachmentFilter: options.attachmentFilter ?? 'all',
        minSizeKb: options.minSizeKB ?? null,
        maxSizeKb: options.maxSizeKB ?? null,
        exactAttachments: !move,
      });
      if (!mounted.current || run !== countRun.current) return;
      const map = new Map();
      for (const entry of Array.isArray(answer) ? answer : []) map.set(String(entry.folder), Number(entry.messages) || 0);
      setPreview({ counts: map, key });
    } catch {
      if (!mounted.current || run !== countRun.current) return;
      setPreview(null);
      setPreviewFailed(true);
    } finally {
      if (mounted.current && run === countRun.current) setCounting(false);
    }
  };

  return {
    previewState: !preview ? 'none' : preview.key === currentKey ? 'current' : 'outdated',
    counts: preview?.counts ?? null,
    counting,
    previewFailed,
    count,
  };
}
