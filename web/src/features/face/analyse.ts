import { MAX_PITCH, MAX_ROLL, MAX_YAW, SECOND_FACE_AREA, TOO_FAR_WIDTH } from './constants';
import type { FaceModels } from './models';
import { source_size, type FaceSource } from './source';

export type FaceProblem = 'no_face' | 'many_faces' | 'too_far' | 'look_straight';
export type Point = { x: number; y: number };
export type FaceBox = { x: number; y: number; w: number; h: number };
/** One face as found: its landmarks in pixels and, when the landmarker gives one, its 4 × 4 pose matrix (column-major). */
export type FoundFace = { landmarks: Point[]; matrix: ArrayLike<number> | null };
export type FrameAnalysis = {
  problem: FaceProblem | null;
  face: { landmarks: Point[]; box: FaceBox } | null;
  width: number;
  height: number;
};

const RIGHT_EYE_OUTER = 33;
const LEFT_EYE_OUTER = 263;
const DEGREES = 180 / Math.PI;

/** The bounds of the landmarks. */
export function face_box(landmarks: Point[]): FaceBox {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const { x, y } of landmarks) {
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  if (x0 === Infinity) return { x: 0, y: 0, w: 0, h: 0 };
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

/** Head pose in degrees: roll from the outer eye corners, yaw and pitch from the pose matrix (0 without one). */
export function head_pose(face: FoundFace): { yaw: number; pitch: number; roll: number } {
  const a = face.landmarks[RIGHT_EYE_OUTER];
  const b = face.landmarks[LEFT_EYE_OUTER];
  const roll = a && b ? Math.atan2(b.y - a.y, b.x - a.x) * DEGREES : 0;
  const m = face.matrix;
  if (!m || m.length < 16) return { yaw: 0, pitch: 0, roll };
  const depth = Math.max(Math.abs(m[10]), 0.000001);
  return { yaw: Math.atan2(m[8], depth) * DEGREES, pitch: Math.atan2(m[9], depth) * DEGREES, roll };
}

/** Whether the frame holds one usable face, and which. */
export function judge_faces(found: FoundFace[], width: number, height: number): FrameAnalysis {
  const faces = found.map((face) => ({ face, box: face_box(face.landmarks) })).sort((p, q) => q.box.w * q.box.h - p.box.w * p.box.h);
  const first = faces[0];
  if (!first) return { problem: 'no_face', face: null, width, height };
  const face = { landmarks: first.face.landmarks, box: first.box };
  const area = first.box.w * first.box.h;
  const second = faces[1];
  let problem: FaceProblem | null = null;
  if (second && second.box.w * second.box.h > SECOND_FACE_AREA * area) problem = 'many_faces';
  else if (first.box.w < TOO_FAR_WIDTH * width) problem = 'too_far';
  else {
    const pose = head_pose(first.face);
    if (Math.abs(pose.yaw) > MAX_YAW || Math.abs(pose.pitch) > MAX_PITCH || Math.abs(pose.roll) > MAX_ROLL) problem = 'look_straight';
  }
  return { problem, face, width, height };
}

/** Finds the faces of one frame and says whether it holds one usable face. */
export function analyse_frame(models: FaceModels, source: FaceSource): FrameAnalysis {
  const { width, height } = source_size(source);
  const result = models.detect(source);
  const found = result.faceLandmarks.map((landmarks, i) => ({
    landmarks: landmarks.map((p) => ({ x: p.x * width, y: p.y * height })),
    matrix: result.facialTransformationMatrixes?.[i]?.data ?? null,
  }));
  return judge_faces(found, width, height);
}

export { next_frame_time, source_size, type FaceSource } from './source';
