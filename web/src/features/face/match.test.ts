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
    expect(best_face_match(probe, [other_model, empty, member('a', 0.6)])).toEqual({ entry: expect.objectContaining({ memberId: 'a' }), score: expect.closeTo(0.6, 6), runnerUp: -1 });
    expect(best_face_match(probe, [other_model])).toMatchObject({ score: -1, runnerUp: -1 });
    expect(best_face_match(probe, [])).toBeNull();
  });
});
