import type { FaceEntry } from '@/lib/offline/faces';
import { MATCH_MARGIN, MATCH_THRESHOLD } from './constants';

/** The best template for a face: its member, its score, and the best score of any other member (−1 when none). */
export type FaceMatch = { entry: FaceEntry; score: number; runnerUp: number };

/**
 * A gym's templates laid out for matching: every vector of one length (the
 * model's), one after the other in one array, the vectors of entry i at
 * [starts[i], starts[i + 1]). Vectors of another length (another model's)
 * are left out: they never match.
 */
export type FaceGallery = { length: number; vectors: Float32Array; starts: Uint32Array; entries: readonly FaceEntry[] };

/** The entries' vectors of the given length, laid out flat. */
export function face_gallery(entries: readonly FaceEntry[], length: number): FaceGallery {
  const starts = new Uint32Array(entries.length + 1);
  let count = 0;
  for (let e = 0; e < entries.length; e += 1) {
    starts[e] = count;
    for (const vector of entries[e].vectors) if (vector.length === length) count += 1;
  }
  starts[entries.length] = count;
  const vectors = new Float32Array(count * length);
  let at = 0;
  for (const entry of entries) {
    for (const vector of entry.vectors) {
      if (vector.length !== length) continue;
      vectors.set(vector, at);
      at += length;
    }
  }
  return { length, vectors, starts, entries };
}

// The lists of entries a gym's templates give never change (a refresh gives a
// new list): each is laid out once, on its first match.
const galleries = new WeakMap<readonly FaceEntry[], FaceGallery>();

function gallery_of(entries: readonly FaceEntry[], length: number): FaceGallery {
  const known = galleries.get(entries);
  if (known && known.length === length && known.starts.length === entries.length + 1) return known;
  const made = face_gallery(entries, length);
  galleries.set(entries, made);
  return made;
}

/**
 * The member whose vectors come closest to the embedding (the first on a
 * tie), scored by the highest dot product of the unit vectors (−1 without
 * vectors of the embedding's length); null without entries. One pass over
 * the gallery, keeping the best score and the runner-up's.
 */
export function best_face_match(embedding: Float32Array, entries: FaceEntry[]): FaceMatch | null {
  if (entries.length === 0) return null;
  const { vectors, starts } = gallery_of(entries, embedding.length);
  const n = embedding.length;
  let best = 0;
  let score = -1;
  let runnerUp = -1;
  for (let e = 0; e < entries.length; e += 1) {
    let entry_score = -1;
    for (let base = starts[e] * n, end = starts[e + 1] * n; base < end; base += n) {
      let sum = 0;
      for (let i = 0; i < n; i += 1) sum += embedding[i] * vectors[base + i];
      if (sum > entry_score) entry_score = sum;
    }
    if (e === 0) score = entry_score;
    else if (entry_score > score) {
      runnerUp = score;
      best = e;
      score = entry_score;
    } else if (entry_score > runnerUp) runnerUp = entry_score;
  }
  return { entry: entries[best], score, runnerUp };
}

/** A match is close enough and clearly ahead of any other member. */
export function is_face_match(match: FaceMatch | null): boolean {
  return !!match && match.score >= MATCH_THRESHOLD && match.score - Math.max(match.runnerUp, 0) >= MATCH_MARGIN;
}
