import type { FaceEntry } from '@/lib/offline/faces';
import { MATCH_MARGIN, MATCH_THRESHOLD } from './constants';

/** The best template for a face: its member, its score, and the best score of any other member (−1 when none). */
export type FaceMatch = { entry: FaceEntry; score: number; runnerUp: number };

/** The dot product of two unit vectors; vectors of another length (another model's) never match. */
function similarity(a: Float32Array, b: Float32Array): number {
  if (a.length !== b.length) return -1;
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) sum += a[i] * b[i];
  return sum;
}

/** The member whose vectors come closest to the embedding (the first on a tie); null without entries. */
export function best_face_match(embedding: Float32Array, entries: FaceEntry[]): FaceMatch | null {
  let best: FaceEntry | null = null;
  let score = -1;
  let runnerUp = -1;
  for (const entry of entries) {
    let entry_score = -1;
    for (const vector of entry.vectors) entry_score = Math.max(entry_score, similarity(embedding, vector));
    if (!best || entry_score > score) {
      if (best) runnerUp = Math.max(runnerUp, score);
      best = entry;
      score = entry_score;
    } else {
      runnerUp = Math.max(runnerUp, entry_score);
    }
  }
  return best ? { entry: best, score, runnerUp } : null;
}

/** A match is close enough and clearly ahead of any other member. */
export function is_face_match(match: FaceMatch | null): boolean {
  return !!match && match.score >= MATCH_THRESHOLD && match.score - Math.max(match.runnerUp, 0) >= MATCH_MARGIN;
}
