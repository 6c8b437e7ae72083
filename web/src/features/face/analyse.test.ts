import { describe, expect, it } from 'vitest';
import { judge_faces, next_frame_time, type FoundFace, type Point } from './analyse';

const WIDTH = 1280;
const HEIGHT = 720;

/** 478 landmarks filling a box, the outer eye corners (33, 263) on a line tilted by `roll` degrees. */
function face(x: number, y: number, w: number, h: number, roll = 0, matrix: number[] | null = null): FoundFace {
  const landmarks: Point[] = Array.from({ length: 478 }, (_, i) => ({ x: x + (((i * 7) % 100) / 99) * w, y: y + (((i * 13) % 100) / 99) * h }));
  landmarks[0] = { x, y };
  landmarks[1] = { x: x + w, y: y + h };
  const cx = x + w / 2;
  const cy = y + h / 3;
  const r = (roll * Math.PI) / 180;
  const half = w / 4;
  landmarks[33] = { x: cx - half * Math.cos(r), y: cy - half * Math.sin(r) };
  landmarks[263] = { x: cx + half * Math.cos(r), y: cy + half * Math.sin(r) };
  return { landmarks, matrix };
}

/** A column-major pose matrix turned by `yaw` about the vertical axis or by `pitch` about the horizontal one. */
function pose(yaw: number, pitch: number): number[] {
  const m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -40, 1];
  const y = (yaw * Math.PI) / 180;
  const p = (pitch * Math.PI) / 180;
  m[8] = Math.sin(y);
  m[9] = Math.sin(p);
  m[10] = Math.cos(y) * Math.cos(p);
  return m;
}

describe('frame analysis', () => {
  it.each([
    { case: 'no face', faces: [], problem: 'no_face' },
    { case: 'one face', faces: [face(500, 200, 300, 300)], problem: null },
    { case: 'a second face at half the area', faces: [face(40, 40, 150, 200), face(500, 200, 300, 333.4)], problem: null },
    { case: 'a second face at 0.7 of the area', faces: [face(40, 40, 210, 300), face(500, 200, 300, 300)], problem: 'many_faces' },
    { case: 'a face box at 0.11 of the width', faces: [face(500, 200, 0.11 * WIDTH, 200)], problem: 'too_far' },
    { case: 'a face box at 0.12 of the width', faces: [face(500, 200, 0.12 * WIDTH + 0.01, 200)], problem: null },
    { case: 'yaw 21°', faces: [face(500, 200, 300, 300, 0, pose(21, 0))], problem: null },
    { case: 'yaw −23°', faces: [face(500, 200, 300, 300, 0, pose(-23, 0))], problem: 'look_straight' },
    { case: 'pitch 21°', faces: [face(500, 200, 300, 300, 0, pose(0, 21))], problem: null },
    { case: 'pitch 23°', faces: [face(500, 200, 300, 300, 0, pose(0, 23))], problem: 'look_straight' },
    { case: 'roll 24°', faces: [face(500, 200, 300, 300, 24)], problem: null },
    { case: 'roll −26°', faces: [face(500, 200, 300, 300, -26)], problem: 'look_straight' },
    { case: 'upside down', faces: [face(500, 200, 300, 300, 180)], problem: 'look_straight' },
    { case: 'a short matrix gives no yaw or pitch', faces: [face(500, 200, 300, 300, 0, pose(40, 40).slice(0, 12))], problem: null },
  ])('$case: $problem', ({ faces, problem }) => {
    expect(judge_faces(faces, WIDTH, HEIGHT).problem).toBe(problem);
  });

  it('keeps the largest face and its box in pixels', () => {
    const analysis = judge_faces([face(40, 40, 100, 100), face(500, 200, 300, 320)], WIDTH, HEIGHT);
    expect(analysis).toMatchObject({ problem: null, width: WIDTH, height: HEIGHT });
    expect(analysis.face?.box).toEqual({ x: 500, y: 200, w: expect.closeTo(300, 9), h: expect.closeTo(320, 9) });
  });

  it('hands the landmarker a time stamp that always grows', () => {
    const clock = [1000, 1000, 999.6, 500, 1003.2, 1004.9, 2000];
    let previous = 0;
    const stamps = clock.map((now) => (previous = next_frame_time(previous, now)));
    expect(stamps).toEqual([1000, 1001, 1002, 1003, 1004, 1005, 2000]);
  });
});
