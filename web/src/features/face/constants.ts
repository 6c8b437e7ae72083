import { FACE_MODEL } from '@/lib/offline/faces';

/** Templates made by this model are the only ones compared here; the gym server and the app use the same id. */
export const FACE_MODEL_ID = FACE_MODEL;
/** Where the page's face models and runtimes are served. */
export const FACE_ASSETS = '/face/';

export const EMBEDDING_LENGTH = 192;
/**
 * The longer side of the image the landmarker reads: larger camera frames are
 * scaled down to it first. A face near enough to check in (at least 0.12 of
 * the frame's width) still spans some 75 px there.
 */
export const LANDMARKER_INPUT_SIDE = 640;
/** Side of the aligned face the model reads. */
export const MODEL_INPUT_SIDE = 112;
/** The longer side of the crop canvas the face is aligned from. */
export const CROP_CANVAS_SIDE = 192;
/** The crop's side as a multiple of the face box's larger side. */
export const CROP_SCALE = 1.6;

export const ENROL_SHOTS = 3;
export const ENROL_SHOT_GAP_MS = 700;
/** Every pair of enrolment shots must agree at least this well. */
export const SHOTS_AGREEMENT = 0.5;

/** The next frame starts this long after the previous one ended. */
export const FRAME_INTERVAL_MS = 120;
export const MATCH_THRESHOLD = 0.55;
export const MATCH_MARGIN = 0.08;
export const MATCH_FRAMES = 2;

/** A face box narrower than this share of the frame is too far away. */
export const TOO_FAR_WIDTH = 0.12;
/** A second face counts when its box area is more than this share of the largest one's. */
export const SECOND_FACE_AREA = 0.6;
export const MAX_YAW = 22;
export const MAX_PITCH = 22;
export const MAX_ROLL = 25;

export const UNKNOWN_AFTER_MS = 2_500;
export const PAUSE_AFTER_CHECKIN_MS = 2_500;
export const COOLDOWN_CHOICES = [10, 30, 60, 120, 300] as const;
export const DEFAULT_COOLDOWN = 30;
export const REFUSAL_COOLDOWN_MS = 20_000;
export const MESSAGE_MS = 6_000;
export const TEMPLATE_REFRESH_MS = 60_000;

/** The five alignment points of a 112 × 112 face: eyes, nose tip, mouth corners. */
export const REFERENCE_POINTS: readonly (readonly [number, number])[] = [
  [38.2946, 51.6963],
  [73.5318, 51.5014],
  [56.0252, 71.7366],
  [41.5493, 92.3655],
  [70.7299, 92.2041],
];
