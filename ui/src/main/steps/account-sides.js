// @ts-check
// What differs between the source step and a move's destination step: the
// state fields, the setter, the test command and the prefix of the texts.
import { setDestinationAccount, setSourceAccount } from '../../shared/wizard/wizard-actions.js';

/**
 * @typedef {{side: 'source' | 'destination', account: string, provider: string, ok: string, texts: string,
 *   testCommand: string, setAccount: (state: Record<string, any>, patch: Record<string, any>) => Record<string, any>,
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
 * @returns {(state: Record<string, any>) => Record<string, any>}
 */
export function withProvider(side, providerId, patch) {
  return (state) => ({
    ...side.setAccount(state, patch),
    [side.provider]: providerId,
    [side.ok]: null,
    preflightResult: null,
  });
}
