/** The camera request: the chosen camera exactly, else the front camera at 1280 × 720 when it can. */
export function camera_constraints(deviceId: string | null): MediaStreamConstraints {
  return {
    audio: false,
    video: deviceId ? { deviceId: { exact: deviceId } } : { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } },
  };
}

/**
 * A front camera's preview is shown as a mirror, which is how people expect
 * to see themselves; a camera facing away (by its reported facing or a
 * label saying "back" or "rear") is shown as it sees.
 */
export function is_mirrored(facingMode: string | undefined, label: string | undefined): boolean {
  if (facingMode === 'environment') return false;
  return !/back|rear/i.test(label ?? '');
}

/** The camera after `current` in the list, wrapping around; the first when `current` is not in it. */
export function next_camera(ids: string[], current: string | null): string | null {
  if (ids.length === 0) return null;
  const at = current === null ? -1 : ids.indexOf(current);
  return ids[(at + 1) % ids.length];
}

export const PHOTO_SIDE_MAX = 720;

/** The centred square of a frame and the side it is drawn at (at most 720 px, never enlarged). */
export function centre_square(width: number, height: number): { x: number; y: number; side: number; out: number } {
  const side = Math.min(width, height);
  return { x: Math.floor((width - side) / 2), y: Math.floor((height - side) / 2), side, out: Math.min(PHOTO_SIDE_MAX, side) };
}
