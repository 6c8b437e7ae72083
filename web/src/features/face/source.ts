/** What the face models read a frame from, and the frames' clock. */
export type FaceSource = HTMLVideoElement | HTMLImageElement | HTMLCanvasElement | OffscreenCanvas | ImageBitmap;

/** The time stamp handed to the landmarker: always later than the previous one, even when the clock stalls or steps back. */
export function next_frame_time(previous: number, now: number): number {
  return Math.max(previous + 1, Math.floor(now));
}

/** The pixel size of a frame source. */
export function source_size(source: FaceSource): { width: number; height: number } {
  if (typeof HTMLVideoElement !== 'undefined' && source instanceof HTMLVideoElement) return { width: source.videoWidth, height: source.videoHeight };
  if (typeof HTMLImageElement !== 'undefined' && source instanceof HTMLImageElement) return { width: source.naturalWidth, height: source.naturalHeight };
  return { width: source.width, height: source.height };
}
