// @ts-check
// The encryption and, when encrypted, the certificate exception.
import { Field } from '../controls/Field.jsx';
import { useText } from '../wizard-context.js';

/**
 * @param {{encryption: string, skipCertCheck: boolean, onChange: (patch: Record<string, any>) => void}} props
 */
export function EncryptionField({ encryption, skipCertCheck, onChange }) {
  const t = useText();
  const value = encryption === 'SSL/TLS' || encryption === 'STARTTLS' ? encryption : 'None';
  return (
    <>
      <Field label={t('account.encryption')}>
        {(id) => (
          <select id={id} data-field="encryption" value={value} onChange={(event) => onChange({ encryption: event.currentTarget.value })}>
            <option value="SSL/TLS">{`SSL/TLS — ${t('account.encryptionSslDesc')}`}</option>
            <option value="STARTTLS">STARTTLS — Port 143</option>
            <option value="None">{`${t('account.encryptionNone')} — ${t('account.encryptionNoneDesc')}`}</option>
          </select>
        )}
      </Field>
      {value !== 'None' && (
        <label class="check-row wide">
          <input
            type="checkbox"
            data-field="skipCertCheck"
            checked={skipCertCheck}
            onChange={(event) => onChange({ skipCertCheck: event.currentTarget.checked })}
          />
          <span>
            {t('account.skipCertCheck')}
            <small class="muted">{t('account.skipCertCheckHint')}</small>
          </span>
        </label>
      )}
    </>
  );
}
