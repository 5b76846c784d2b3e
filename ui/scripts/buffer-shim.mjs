// @ts-check
// Gives bundled Node-style packages the global Buffer they expect.
export { Buffer } from 'buffer';
