import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import i18n from '@/lib/i18n';
import { camera_error_text } from './camera-errors';

const t = (key: string) => i18n.t(key);
const DENIED = 'Camera access was refused. Allow the camera in the browser settings, or upload a file.';
const NO_CAMERA = 'No camera found. Plug in a webcam or upload a file.';
const BUSY = 'The camera is being used by another app. Close it and retry.';

function with_camera_interface(present: boolean) {
  const devices = present ? { getUserMedia: async () => ({}) as MediaStream } : undefined;
  Object.defineProperty(navigator, 'mediaDevices', { value: devices, configurable: true });
}

beforeEach(async () => {
  await i18n.changeLanguage('en');
  with_camera_interface(true);
});
afterEach(() => {
  Reflect.deleteProperty(navigator, 'mediaDevices');
});

describe('camera error text', () => {
  it.each([
    { case: 'permission refused', failure: new DOMException('Permission denied', 'NotAllowedError'), text: DENIED },
    { case: 'insecure page', failure: new DOMException('insecure', 'SecurityError'), text: DENIED },
    { case: 'no camera', failure: new DOMException('Requested device not found', 'NotFoundError'), text: NO_CAMERA },
    { case: 'a camera choice that cannot be met', failure: Object.assign(new Error('no such device'), { name: 'OverconstrainedError' }), text: NO_CAMERA },
    { case: "WebKit's unmet camera choice", failure: new TypeError('Invalid constraint'), text: NO_CAMERA },
    { case: 'the camera in use', failure: new DOMException('Could not start video source', 'NotReadableError'), text: BUSY },
    { case: 'the camera failing to start', failure: new DOMException('Starting videoinput failed', 'AbortError'), text: BUSY },
    { case: 'another TypeError', failure: new TypeError('Failed to execute getUserMedia'), text: 'Failed to execute getUserMedia' },
    { case: 'any other failure', failure: new Error('Camera driver stopped responding'), text: 'Camera driver stopped responding' },
    { case: 'a thrown text', failure: 'camera plugged out', text: 'camera plugged out' },
    { case: 'an empty message', failure: new Error(''), text: 'Something went wrong. Please try again.' },
    { case: 'nothing at all', failure: null, text: 'Something went wrong. Please try again.' },
  ])('$case: "$text"', ({ failure, text }) => {
    expect(camera_error_text(failure, t)).toBe(text);
  });

  it('a browser without the camera interface says so, whatever the failure', () => {
    with_camera_interface(false);
    expect(camera_error_text(new TypeError("Cannot read properties of undefined (reading 'getUserMedia')"), t)).toBe(
      "This browser can't use the camera. Upload a file instead.",
    );
  });
});
