type Translate = (key: string) => string;

/** The error names browsers give a failed camera request, old Chrome names included. */
const KEY_OF_NAME: Record<string, string> = {
  NotAllowedError: 'members.photo.cameraDenied',
  PermissionDeniedError: 'members.photo.cameraDenied',
  SecurityError: 'members.photo.cameraDenied',
  NotFoundError: 'members.photo.noCamera',
  DevicesNotFoundError: 'members.photo.noCamera',
  OverconstrainedError: 'members.photo.noCamera',
  ConstraintNotSatisfiedError: 'members.photo.noCamera',
  NotReadableError: 'members.photo.cameraBusy',
  TrackStartError: 'members.photo.cameraBusy',
  AbortError: 'members.photo.cameraBusy',
};

function has_camera_interface(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';
}

function field(error: unknown, name: 'name' | 'message'): string {
  if (typeof error === 'string') return name === 'message' ? error : '';
  if (!error || typeof error !== 'object' || !(name in error)) return '';
  const value = (error as Record<string, unknown>)[name];
  return typeof value === 'string' ? value : '';
}

/**
 * What to tell the user when the camera cannot be opened: a sentence for the
 * known causes, else the browser's own message. WebKit refuses a camera
 * choice it cannot meet with a TypeError "Invalid constraint" rather than an
 * OverconstrainedError; it means the same: that camera is not there.
 */
export function camera_error_text(error: unknown, t: Translate): string {
  if (!has_camera_interface()) return t('members.photo.noCameraSupport');
  const name = field(error, 'name');
  const message = field(error, 'message');
  const key = KEY_OF_NAME[name] ?? (name === 'TypeError' && /invalid constraint/i.test(message) ? 'members.photo.noCamera' : null);
  if (key) return t(key);
  return message || t('common.error');
}
