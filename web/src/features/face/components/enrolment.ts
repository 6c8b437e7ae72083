import type { FaceEntry } from '@/lib/offline/faces';
import { MATCH_THRESHOLD, SHOTS_AGREEMENT } from '../constants';
import { cosine, type FaceMatch } from './pipeline';

export type ShotsReview = { kind: 'inconsistent' } | { kind: 'ready'; lookalike: FaceEntry | null };

/**
 * Checks three shots before they are saved: they must show one face (every
 * pair close enough), and the closest other member, when any shot reaches
 * the match threshold against them, is named so that the desk can make sure
 * it is enrolling the right person.
 */
export function review_shots(shots: Float32Array[], others: FaceEntry[], best: (embedding: Float32Array, entries: FaceEntry[]) => FaceMatch | null): ShotsReview {
  for (let i = 0; i < shots.length; i += 1) {
    for (let j = i + 1; j < shots.length; j += 1) {
      if (cosine(shots[i], shots[j]) < SHOTS_AGREEMENT) return { kind: 'inconsistent' };
    }
  }
  let closest: FaceMatch | null = null;
  if (others.length > 0) {
    for (const shot of shots) {
      const match = best(shot, others);
      if (match && match.score >= MATCH_THRESHOLD && (!closest || match.score > closest.score)) closest = match;
    }
  }
  return { kind: 'ready', lookalike: closest?.entry ?? null };
}
