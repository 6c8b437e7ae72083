import { describe, expect, it } from 'vitest';
import type { Point } from './analyse';
import { REFERENCE_POINTS } from './constants';
import { alignment_points, combine_outputs, face_crop, similarity_transform, warp_face, type Pixels, type Similarity } from './embedding';

const apply = ({ a, b, tx, ty }: Similarity, p: Point): Point => ({ x: a * p.x - b * p.y + tx, y: b * p.x + a * p.y + ty });
const length = (v: ArrayLike<number>) => Math.hypot(...Array.from(v));

/** An RGBA image whose red is the column, green the row and blue 200. */
function gradient(width: number, height: number): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) data.set([x, y, 200, 255], (y * width + x) * 4);
  return { data, width, height };
}
const SIDE = 112;
const pixel = (out: Float32Array, image: 0 | 1, c: number, r: number) =>
  Array.from(out.subarray(image * SIDE * SIDE * 3 + (r * SIDE + c) * 3, image * SIDE * SIDE * 3 + (r * SIDE + c) * 3 + 3)).map((v) => v * 128 + 127.5);

describe('face alignment', () => {
  it('recovers a rotation with scale and shift from the five points', () => {
    const known = { a: 0.8 * Math.cos(0.3), b: 0.8 * Math.sin(0.3), tx: -12.5, ty: 30.25 };
    const from = REFERENCE_POINTS.map(([x, y]) => ({ x: x * 1.7 + 20, y: y * 1.7 + 5 }));
    const to = from.map((p) => apply(known, p));
    const found = similarity_transform(from, to);
    for (const key of ['a', 'b', 'tx', 'ty'] as const) expect(found[key]).toBeCloseTo(known[key], 9);
  });

  it('falls back to no scaling or turning when the points coincide', () => {
    const from = [
      { x: 5, y: 5 },
      { x: 5, y: 5 },
    ];
    expect(
      similarity_transform(from, [
        { x: 1, y: 2 },
        { x: 3, y: 4 },
      ]),
    ).toEqual({ a: 1, b: 0, tx: -3, ty: -2 });
  });

  it('samples between pixels, clamps at the edges and mirrors the second image', () => {
    const image = gradient(60, 230);
    const out = warp_face(image, { a: 0.5, b: 0, tx: 0, ty: 0 });
    expect(out).toHaveLength(2 * SIDE * SIDE * 3);
    // Column c reads the source at 2c + 0.5: halfway between two pixels.
    expect(pixel(out, 0, 10, 20)).toEqual([20.5, 40.5, 200].map((v) => expect.closeTo(v, 3)));
    // Past the image's last column (59) the edge pixel repeats.
    expect(pixel(out, 0, 100, 20)[0]).toBeCloseTo(59, 3);
    for (const [c, r] of [
      [0, 0],
      [10, 20],
      [111, 111],
      [57, 3],
    ])
      expect(pixel(out, 1, 111 - c, r)).toEqual(pixel(out, 0, c, r));
  });

  it('crops a square 1.6 times the face, kept inside the frame, at most 192 px', () => {
    expect(face_crop({ x: 500, y: 200, w: 200, h: 250 }, 1280, 720)).toEqual({ x: 400, y: 125, w: 400, h: 400, out_w: 192, out_h: 192 });
    // Near the top left corner the square moves in; at the bottom it is cut to the frame.
    expect(face_crop({ x: 10, y: 600, w: 100, h: 100 }, 1280, 720)).toEqual({ x: 0, y: 570, w: 160, h: 150, out_w: 192, out_h: 180 });
  });

  it('takes the irises when the landmarks have them, else the eye corners, each pair ordered by x', () => {
    const landmarks: Point[] = Array.from({ length: 478 }, () => ({ x: 0, y: 0 }));
    const crop = { x: 100, y: 50, w: 200, h: 200, out_w: 192, out_h: 192 };
    const at = (i: number, x: number, y: number) => (landmarks[i] = { x, y });
    at(468, 250, 100); // the face's right iris, on the image's right here (a turned-round photo)
    at(473, 150, 100);
    at(2, 200, 150);
    at(61, 160, 200);
    at(291, 240, 200);
    const scale = 192 / 200;
    const canvas = (x: number, y: number) => ({ x: (x - 100) * scale, y: (y - 50) * scale });
    expect(alignment_points(landmarks, crop)).toEqual([canvas(150, 100), canvas(250, 100), canvas(200, 150), canvas(160, 200), canvas(240, 200)]);

    const plain = landmarks.slice(0, 468);
    plain[33] = { x: 140, y: 90 };
    plain[133] = { x: 160, y: 110 };
    plain[362] = { x: 240, y: 90 };
    plain[263] = { x: 260, y: 110 };
    expect(alignment_points(plain, crop).slice(0, 2)).toEqual([canvas(150, 100), canvas(250, 100)]);
  });
});

describe('embedding normalisation', () => {
  it('makes the face and the mirror unit length before adding them, then the sum', () => {
    const output = new Float32Array(2 * 192);
    output.set([3, 4], 0); // the face, length 5
    output.set([0, 0, 50], 192); // the mirror, length 50
    const embedding = combine_outputs(output, 192);
    expect(length(embedding)).toBeCloseTo(1, 6);
    const n = Math.hypot(0.6, 0.8, 1);
    expect(Array.from(embedding.subarray(0, 4))).toEqual([0.6 / n, 0.8 / n, 1 / n, 0].map((v) => expect.closeTo(v, 6)));
  });

  it('uses a single output for both', () => {
    const output = Float32Array.from({ length: 192 }, (_, i) => (i === 5 ? -2 : 0));
    expect(Array.from(combine_outputs(output, 192))).toEqual(Array.from({ length: 192 }, (_, i) => (i === 5 ? -1 : 0)));
  });
});
