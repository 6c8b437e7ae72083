import type { FaceBox, FaceSource, FrameAnalysis, Point } from './analyse';
import { CROP_CANVAS_SIDE, CROP_SCALE, EMBEDDING_LENGTH, MODEL_INPUT_SIDE, REFERENCE_POINTS } from './constants';
import type { FaceModels } from './models';

/** Maps (x, y) to (a·x − b·y + tx, b·x + a·y + ty): a rotation with scale, then a shift. */
export type Similarity = { a: number; b: number; tx: number; ty: number };
/** The part of the frame drawn into the crop canvas, and the canvas size. */
export type Crop = { x: number; y: number; w: number; h: number; out_w: number; out_h: number };
export type Pixels = { data: ArrayLike<number>; width: number; height: number };

const IRIS_RIGHT = 468;
const IRIS_LEFT = 473;
const NOSE_TIP = 2;
const MOUTH_RIGHT = 61;
const MOUTH_LEFT = 291;

const midpoint = (p: Point, q: Point): Point => ({ x: (p.x + q.x) / 2, y: (p.y + q.y) / 2 });

/** The eye centres: the irises when the landmarks have them, else the middle of each eye's corners. */
export function eye_centres(landmarks: Point[]): [Point, Point] {
  if (landmarks.length > IRIS_LEFT) return [landmarks[IRIS_RIGHT], landmarks[IRIS_LEFT]];
  return [midpoint(landmarks[33], landmarks[133]), midpoint(landmarks[362], landmarks[263])];
}

/** A square 1.6 times the face box around its centre, kept inside the frame, scaled so its longer side is 192 px. */
export function face_crop(box: FaceBox, width: number, height: number): Crop {
  const side = CROP_SCALE * Math.max(box.w, box.h);
  const x = Math.max(0, box.x + box.w / 2 - side / 2);
  const y = Math.max(0, box.y + box.h / 2 - side / 2);
  const w = Math.max(1, Math.min(side, width - x));
  const h = Math.max(1, Math.min(side, height - y));
  const scale = CROP_CANVAS_SIDE / Math.max(w, h);
  return { x, y, w, h, out_w: Math.max(1, Math.round(w * scale)), out_h: Math.max(1, Math.round(h * scale)) };
}

/** The five alignment points in crop canvas pixels, in the order of the reference points. */
export function alignment_points(landmarks: Point[], crop: Crop): Point[] {
  const sx = crop.out_w / crop.w;
  const sy = crop.out_h / crop.h;
  const at = (p: Point): Point => ({ x: (p.x - crop.x) * sx, y: (p.y - crop.y) * sy });
  const by_x = (p: Point, q: Point): Point[] => (q.x < p.x ? [q, p] : [p, q]);
  const [e1, e2] = eye_centres(landmarks);
  return [...by_x(e1, e2), landmarks[NOSE_TIP], ...by_x(landmarks[MOUTH_RIGHT], landmarks[MOUTH_LEFT])].map(at);
}

/** The least-squares similarity transform taking the `from` points onto the `to` points. */
export function similarity_transform(from: readonly Point[], to: readonly Point[]): Similarity {
  const n = Math.min(from.length, to.length);
  let mx = 0;
  let my = 0;
  let mX = 0;
  let mY = 0;
  for (let i = 0; i < n; i += 1) {
    mx += from[i].x / n;
    my += from[i].y / n;
    mX += to[i].x / n;
    mY += to[i].y / n;
  }
  let f = 0;
  let m = 0;
  let h = 0;
  for (let i = 0; i < n; i += 1) {
    const x = from[i].x - mx;
    const y = from[i].y - my;
    const X = to[i].x - mX;
    const Y = to[i].y - mY;
    f += x * X + y * Y;
    m += x * Y - y * X;
    h += x * x + y * y;
  }
  const a = h === 0 ? 1 : f / h;
  const b = h === 0 ? 0 : m / h;
  return { a, b, tx: mX - (a * mx - b * my), ty: mY - (b * mx + a * my) };
}

/**
 * The aligned 112 × 112 face and its mirror image, as the model reads them:
 * two images one after the other, pixels row by row, R G B interleaved,
 * each value scaled (v − 127.5) / 128. Each output pixel samples the crop
 * through the inverse transform, bilinearly, clamped to the crop's edges.
 * Written into `out` when given (every value is written).
 */
export function warp_face(
  pixels: Pixels,
  t: Similarity,
  out: Float32Array<ArrayBuffer> = new Float32Array(2 * MODEL_INPUT_SIDE * MODEL_INPUT_SIDE * 3),
): Float32Array<ArrayBuffer> {
  const side = MODEL_INPUT_SIDE;
  const plane = side * side * 3;
  const { data, width, height } = pixels;
  const norm = t.a * t.a + t.b * t.b || 1;
  const last_x = width - 1;
  const last_y = height - 1;
  for (let r = 0; r < side; r += 1) {
    for (let c = 0; c < side; c += 1) {
      const p = c + 0.5 - t.tx;
      const q = r + 0.5 - t.ty;
      const sx = (t.a * p + t.b * q) / norm - 0.5;
      const sy = (-t.b * p + t.a * q) / norm - 0.5;
      const fx = Math.floor(sx);
      const fy = Math.floor(sy);
      const dx = sx - fx;
      const dy = sy - fy;
      const x0 = Math.min(Math.max(fx, 0), last_x);
      const x1 = Math.min(Math.max(fx + 1, 0), last_x);
      const y0 = Math.min(Math.max(fy, 0), last_y);
      const y1 = Math.min(Math.max(fy + 1, 0), last_y);
      const i00 = (y0 * width + x0) * 4;
      const i01 = (y0 * width + x1) * 4;
      const i10 = (y1 * width + x0) * 4;
      const i11 = (y1 * width + x1) * 4;
      const face_at = (r * side + c) * 3;
      const mirror_at = plane + (r * side + (side - 1 - c)) * 3;
      for (let k = 0; k < 3; k += 1) {
        const top = data[i00 + k] * (1 - dx) + data[i01 + k] * dx;
        const bottom = data[i10 + k] * (1 - dx) + data[i11 + k] * dx;
        const value = (top * (1 - dy) + bottom * dy - 127.5) / 128;
        out[face_at + k] = value;
        out[mirror_at + k] = value;
      }
    }
  }
  return out;
}

function scale_to_unit(vector: Float32Array): Float32Array {
  let sum = 0;
  for (const v of vector) sum += v * v;
  const length = Math.sqrt(sum) || 1;
  for (let i = 0; i < vector.length; i += 1) vector[i] /= length;
  return vector;
}

/** One embedding from the model's outputs for the face and its mirror: each made unit length, summed, made unit length. */
export function combine_outputs(output: ArrayLike<number>, length: number): Float32Array {
  const face = scale_to_unit(Float32Array.from({ length }, (_, i) => output[i]));
  const mirror = output.length >= 2 * length ? scale_to_unit(Float32Array.from({ length }, (_, i) => output[length + i])) : face;
  return scale_to_unit(face.map((v, i) => v + mirror[i]));
}

type Canvas2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
let crop_canvas: { canvas: HTMLCanvasElement | OffscreenCanvas; context: Canvas2D } | null = null;

/** The one canvas every frame's crop is drawn into. */
function canvas_of(width: number, height: number): Canvas2D {
  if (!crop_canvas) {
    const canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(width, height) : document.createElement('canvas');
    const context = canvas.getContext('2d', { willReadFrequently: true }) as Canvas2D | null;
    if (!context) throw new Error('no 2D canvas');
    crop_canvas = { canvas, context };
  }
  const { canvas, context } = crop_canvas;
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  return context;
}

/** The face's crop, drawn at most 192 px wide or tall, and where its alignment points fall. */
export function crop_face(source: FaceSource, analysis: FrameAnalysis): { pixels: Pixels; points: Point[] } {
  if (!analysis.face) throw new Error('no face to embed');
  const crop = face_crop(analysis.face.box, analysis.width, analysis.height);
  const context = canvas_of(crop.out_w, crop.out_h);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.clearRect(0, 0, crop.out_w, crop.out_h);
  context.drawImage(source, crop.x, crop.y, crop.w, crop.h, 0, 0, crop.out_w, crop.out_h);
  return { pixels: context.getImageData(0, 0, crop.out_w, crop.out_h), points: alignment_points(analysis.face.landmarks, crop) };
}

const REFERENCE = REFERENCE_POINTS.map(([x, y]) => ({ x, y }));

// The model's input is built anew in the same buffer every frame.
let input_buffer: Float32Array<ArrayBuffer> | null = null;

/**
 * The face's aligned images (the face and its mirror) ready for the model,
 * in one buffer shared by all frames: valid until the next call.
 */
export function model_input(source: FaceSource, analysis: FrameAnalysis): Float32Array {
  const { pixels, points } = crop_face(source, analysis);
  input_buffer ??= new Float32Array(2 * MODEL_INPUT_SIDE * MODEL_INPUT_SIDE * 3);
  return warp_face(pixels, similarity_transform(points, REFERENCE), input_buffer);
}

/** The unit-length embedding of the frame's face (a frame analysed without problem). */
export async function face_embedding(models: FaceModels, source: FaceSource, analysis: FrameAnalysis): Promise<Float32Array> {
  return combine_outputs(await models.run_embedder(model_input(source, analysis)), EMBEDDING_LENGTH);
}
