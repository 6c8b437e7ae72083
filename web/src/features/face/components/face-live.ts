import { face_status } from '@/lib/offline/faces';
import { face_checkin_available, face_settings } from './face-settings';

export type FaceLive = {
  /** The gym has not turned face check-in off. */
  available: boolean;
  /** Face check-in runs on this PC's live screen. */
  running: boolean;
  /** The code pad shows: chosen with face check-in, or face check-in is not running. */
  codePad: boolean;
};

/** What the live page shows of face check-in and of the code pad. */
export function use_face_live(gymId: string): FaceLive {
  const available = face_checkin_available(face_status.use((s) => s[gymId]));
  const on = face_settings.use((s) => s.faceCheckin);
  const code = face_settings.use((s) => s.liveCode);
  const running = available && on;
  // Without face check-in running, the pad is the only way in from this screen.
  return { available, running, codePad: code || !running };
}
