import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';

/** Longest time one damaged file may take to open, list, load and show. */
const ROUND_LIMIT_MS = 10_000;

test('randomly damaged files open, list and load to a result or an error, never hang, never throw', async () => {
  const seed = Number(process.env.QB_FUZZ_SEED ?? 20240305);
  const worker = new Worker(new URL('./explorer-fuzz-rounds.js', import.meta.url), {
    workerData: { seed, rounds: Number(process.env.QB_FUZZ_ROUNDS ?? 160), budgetMs: 20_000 },
  });
  const outcome = await new Promise((resolve) => {
    let last = { round: -1, what: 'start' };
    let timer;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        worker.terminate();
        resolve({ error: `round ${last.round} (${last.what}) did not end within ${ROUND_LIMIT_MS} ms` });
      }, ROUND_LIMIT_MS);
    };
    worker.on('message', (message) => {
      if (message.finished !== undefined) {
        clearTimeout(timer);
        resolve({ rounds: message.finished });
      } else {
        last = message;
        arm();
      }
    });
    worker.on('error', (error) => {
      clearTimeout(timer);
      resolve({ error: `round ${last.round} (${last.what}): ${error.stack ?? error}` });
    });
    arm();
  });
  assert.equal(outcome.error, undefined, `seed ${seed}: ${outcome.error}`);
  assert.ok(outcome.rounds >= 40, `only ${outcome.rounds} rounds ran`);
});
