// One writer of the dictionaries at a time (add-keys.mjs, order-keys.mjs):
// a lock directory beside them, taken over after 30 s, when its writer
// surely died.
import { existsSync, mkdirSync, rmdirSync } from 'node:fs';
import { join } from 'node:path';

/** Waits for the lock of the dictionaries in `locales` and answers the function that gives it back. */
export function take_locale_lock(locales) {
  const lock = join(locales, '.add-keys.lock');
  const since = Date.now();
  for (;;) {
    try {
      mkdirSync(lock);
      break;
    } catch {
      if (Date.now() - since > 30_000) break;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
  return () => {
    try {
      if (existsSync(lock)) rmdirSync(lock);
    } catch {
      /* already gone */
    }
  };
}
