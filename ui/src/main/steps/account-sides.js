// @ts-check
// What differs between the source step and a move's destination step: the
// state fields, the setter, the test command and the prefix of the texts.
import { setDestinationAccount, setSourceAccount } from '../../shared/wizard/wizard-actions.js';

/** @typedef {import('../../shared/wizard/records.js').WizardState} WizardState */
/** @typedef {import('../../shared/wizard/records.js').Account} Account */

/**
 * @typedef {{side: 'source' | 'destination', account: string, provider: string, ok: string, texts: string,
 *   testCommand: string, setAccount: (state: WizardState, patch: Partial<Account>) => WizardState,
 *   other: string}} AccountSide
 */

/** @type {Record<'source' | 'destination', AccountSide>} */
export const ACCOUNT_SIDES = {
  source: {
    side: 'source',
    account: 'sourceAccount',
    provider: 'sourceProvider',
    ok: 'sourceConnectionOk',
    texts: 'source',
    testCommand: 'test_source_connection',
    setAccount: setSourceAccount,
    other: 'destinationAccount',
  },
  destination: {
    side: 'destination',
    account: 'destinationAccount',
    provider: 'destinationProvider',
    ok: 'destinationConnectionOk',
    texts: 'dest',
    testCommand: 'test_destination_connection',
    setAccount: setDestinationAccount,
    other: 'sourceAccount',
  },
};

/**
 * Applies a provider to a side: the provider, the account patch, and no
 * connection or check result any more.
 * @param {AccountSide} side
 * @param {string} providerId
 * @param {Record<string, any>} patch
 * @returns {(state: WizardState) => WizardState}
 */
export function withProvider(side, providerId, patch) {
  return (state) => ({
    ...side.setAccount(state, patch),
    [side.provider]: providerId,
    [side.ok]: null,
    preflightResult: null,
  });
}
