/**
 * Offline, nothing stops someone trying code after code on the pad until one
 * lets them in. After three unknown codes in a row the pad refuses for 30 s,
 * then twice as long after each further unknown code, up to five minutes; a
 * known code starts over.
 */
export const FREE_TRIES = 3;
export const FIRST_PAUSE_MS = 30_000;
export const LONGEST_PAUSE_MS = 5 * 60_000;

export type CodeGuard = {
  /** ms left before the pad takes a code again; 0 = now. */
  wait(now?: number): number;
  unknown(now?: number): void;
  known(): void;
};

export function code_guard(): CodeGuard {
  let misses = 0;
  let until = 0;
  return {
    wait: (now = Date.now()) => Math.max(0, until - now),
    unknown(now = Date.now()) {
      misses += 1;
      if (misses < FREE_TRIES) return;
      until = now + Math.min(LONGEST_PAUSE_MS, FIRST_PAUSE_MS * 2 ** (misses - FREE_TRIES));
    },
    known() {
      misses = 0;
      until = 0;
    },
  };
}
