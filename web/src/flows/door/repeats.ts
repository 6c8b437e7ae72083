/**
 * The one place where a swipe seen before is dropped. Each source names its
 * swipe by a key; a key seen again within the source's window is a repeat.
 * C3 panels hand a log record out again in the next poll and terminals
 * upload a scan again until it is acknowledged, so for them a key seen at
 * all is a repeat; a gate box sends a held card again and again, so its
 * window is two seconds. The newest keys are kept, the oldest forgotten.
 */

export type SwipeSource = 'c3' | 'box' | 'fingerprint';

export const REPEAT_RULES: Record<SwipeSource, { keep: number; within_ms: number }> = {
  c3: { keep: 500, within_ms: Number.POSITIVE_INFINITY },
  box: { keep: 200, within_ms: 2_000 },
  fingerprint: { keep: 500, within_ms: Number.POSITIVE_INFINITY },
};

export type Repeats = {
  /** True the first time; false for a repeat, which is not remembered again. */
  first_time(source: SwipeSource, key: string, at: number): boolean;
};

export function create_repeats(): Repeats {
  const seen = new Map<SwipeSource, Map<string, number>>();
  return {
    first_time(source, key, at) {
      const { keep, within_ms } = REPEAT_RULES[source];
      let keys = seen.get(source);
      if (!keys) seen.set(source, (keys = new Map()));
      const before = keys.get(key);
      if (before !== undefined && Math.abs(at - before) < within_ms) return false;
      keys.delete(key);
      keys.set(key, at);
      while (keys.size > keep) keys.delete(keys.keys().next().value as string);
      return true;
    },
  };
}
