// @ts-check
// The port: a short list of the usual ports, or a number typed by hand.
import { useState } from 'preact/hooks';
import { portChoices } from '../../shared/wizard/account-rules.js';
import { Field } from '../controls/Field.jsx';
import { useText } from '../wizard-context.js';

/** Value of the list entry that switches to typing. */
const TYPE_IT = 'manual';

/**
 * @param {{port: number, problem: string | null, onPort: (port: number) => void, onBlur: () => void}} props
 */
export function PortField({ port, problem, onPort, onBlur }) {
  const t = useText();
  const [typing, setTyping] = useState(false);
  const describe = (/** @type {number} */ choice) =>
    choice === 993 ? '993 — IMAP SSL/TLS (Standard)' : choice === 143 ? '143 — IMAP STARTTLS' : `${choice} — ${t('account.portCustom')}`;
  return (
    <Field label={t('account.port')} problem={problem}>
      {(id, describedBy) =>
        typing ? (
          <div class="input-with-button">
            <input
              id={id}
              type="number"
              data-field="port"
              min={0}
              max={65535}
              aria-describedby={describedBy}
              placeholder={t('account.portCustomPrompt')}
              value={String(port)}
              onInput={(event) => {
                const typed = Number(event.currentTarget.value);
                if (Number.isInteger(typed) && typed >= 0 && typed <= 65535) onPort(typed);
              }}
              onBlur={onBlur}
            />
            <button type="button" class="inline-button" aria-label={t('a11y.backToPortList')} onClick={() => setTyping(false)}>
              ←
            </button>
          </div>
        ) : (
          <select
            id={id}
            data-field="port"
            aria-describedby={describedBy}
            value={String(port)}
            onChange={(event) => {
              const chosen = event.currentTarget.value;
              if (chosen === TYPE_IT) setTyping(true);
              else onPort(Number(chosen));
            }}
          >
            {portChoices(port).map((choice) => (
              <option key={choice} value={String(choice)}>
                {describe(choice)}
              </option>
            ))}
            <option value={TYPE_IT}>{t('account.portEnterManually')}</option>
          </select>
        )
      }
    </Field>
  );
}
