import { describe, expect, it } from 'vitest';
import type { FaceEntry } from '@/lib/offline/faces';
import { best_face_match, is_face_match } from './match';

const LENGTH = 192;
const probe = Float32Array.from({ length: LENGTH }, (_, i) => (i === 0 ? 1 : 0));
/** A unit vector whose cosine with the probe is `score`. */
const at = (score: number, length = LENGTH) => Float32Array.from({ length }, (_, i) => (i === 0 ? score : i === 1 ? Math.sqrt(1 - score * score) : 0));
const member = (memberId: string, ...scores: number[]): FaceEntry => ({ memberId, name: memberId, number: null, vectors: scores.map((s) => at(s)) });

describe('face matching', () => {
  it.each([
    { case: 'a runner-up 0.05 behind', entries: [member('a', 0.7), member('b', 0.65)], best: 'a', matched: false },
    { case: 'a runner-up 0.10 behind', entries: [member('b', 0.6), member('a', 0.7)], best: 'a', matched: true },
    { case: 'one member at the threshold', entries: [member('a', 0.55)], best: 'a', matched: true },
    { case: 'one member just under it', entries: [member('a', 0.549)], best: 'a', matched: false },
    { case: 'the best of a member’s vectors', entries: [member('a', 0.1, 0.9, 0.3), member('b', 0.8)], best: 'a', matched: true },
    { case: 'a tie goes to the first', entries: [member('a', 0.9), member('b', 0.9)], best: 'a', matched: false },
  ])('$case', ({ entries, best, matched }) => {
    const match = best_face_match(probe, entries);
    expect(match?.entry.memberId).toBe(best);
    expect(is_face_match(match)).toBe(matched);
  });

  it('scores a member without vectors, or with another model’s, at −1', () => {
    const other_model: FaceEntry = { memberId: 'old', name: 'old', number: null, vectors: [at(1, 128)] };
    const empty: FaceEntry = { memberId: 'none', name: 'none', number: null, vectors: [] };
    expect(best_face_match(probe, [other_model, empty, member('a', 0.6)])).toEqual({
      entry: expect.objectContaining({ memberId: 'a' }),
      score: expect.closeTo(0.6, 6),
      runnerUp: -1,
    });
    expect(best_face_match(probe, [other_model])).toMatchObject({ score: -1, runnerUp: -1 });
    expect(best_face_match(probe, [])).toBeNull();
  });
});

/** Matching as it was done entry by entry, vector by vector: the reference the one pass must agree with. */
function entry_by_entry(embedding: Float32Array, entries: FaceEntry[]): { memberId: string; score: number; runnerUp: number } | null {
  const scores = entries.map((entry) =>
    entry.vectors.reduce(
      (best, v) =>
        v.length !== embedding.length
          ? best
          : Math.max(
              best,
              v.reduce((sum, x, i) => sum + x * embedding[i], 0),
            ),
      -1,
    ),
  );
  if (scores.length === 0) return null;
  let best = 0;
  for (let i = 1; i < scores.length; i += 1) if (scores[i] > scores[best]) best = i;
  const others = scores.filter((_, i) => i !== best);
  return { memberId: entries[best].memberId, score: scores[best], runnerUp: others.length ? Math.max(...others) : -1 };
}

/** A small seeded pseudo-random generator, so that the fixture is the same on every run. */
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

function unit(next: () => number, length = LENGTH): Float32Array {
  const v = Float32Array.from({ length }, () => next() - 0.5);
  const n = Math.hypot(...v);
  return v.map((x) => x / n);
}

describe('face matching in one pass over the gallery', () => {
  it('finds the same member, score and runner-up as entry by entry', () => {
    const next = random(7);
    // 0 to 3 vectors per member, some of them another model's (128 values).
    const entries: FaceEntry[] = Array.from({ length: 40 }, (_, i) => ({
      memberId: `m${i}`,
      name: `m${i}`,
      number: i,
      vectors: Array.from({ length: i % 4 }, (_, k) => unit(next, (i + k) % 7 === 0 ? 128 : LENGTH)),
    }));
    for (let round = 0; round < 20; round += 1) {
      // Half the probes sit close to one member's vector, so that some are real matches.
      const owner = entries[(round * 7) % entries.length];
      const near = owner.vectors.find((v) => v.length === LENGTH);
      const probe = round % 2 && near ? Float32Array.from(near, (x) => x + (next() - 0.5) * 0.02) : unit(next);
      const n = Math.hypot(...probe);
      const embedding = probe.map((x) => x / n);
      const match = best_face_match(embedding, entries);
      expect({ memberId: match?.entry.memberId, score: match?.score, runnerUp: match?.runnerUp }).toEqual(entry_by_entry(embedding, entries));
    }
  });

  it('keeps the first of members tied at the top, the tie as runner-up', () => {
    const match = best_face_match(probe, [member('a', 0.3), member('b', 0.8, 0.2), member('c', 0.8), member('d', 0.5)]);
    expect(match).toMatchObject({ entry: { memberId: 'b' }, runnerUp: match?.score });
    expect(is_face_match(match)).toBe(false);
  });

  it('matches on the list it is given, not on one seen before', () => {
    const first = [member('a', 0.9), member('b', 0.2)];
    expect(best_face_match(probe, first)?.entry.memberId).toBe('a');
    // A refresh gives a new list: the same member ids, other templates.
    const refreshed = [member('a', 0.2), member('b', 0.9), member('c', 0.1)];
    expect(best_face_match(probe, refreshed)).toMatchObject({ entry: { memberId: 'b' }, runnerUp: expect.closeTo(0.2, 6) });
    expect(best_face_match(probe, first)?.entry.memberId).toBe('a');
    // Members without any vector: the first is best, at −1 like the rest.
    expect(best_face_match(probe, [member('x'), member('y')])).toMatchObject({ entry: { memberId: 'x' }, score: -1, runnerUp: -1 });
  });
});
