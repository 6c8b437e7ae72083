import { useRef } from 'react';
import { vi } from 'vitest';
import { EMBEDDING_LENGTH } from '../constants';
import { best_face_match, is_face_match } from '../match';
import type { FaceCamera, FacePipeline, FaceProblem, FrameAnalysis } from './pipeline';

/** A unit vector pointing along one axis: each "person" of the tests is one axis, so two people score 0 and one person 1. */
export function person(axis: number): Float32Array {
  const vector = new Float32Array(EMBEDDING_LENGTH);
  vector[axis] = 1;
  return vector;
}

/** What the fake camera shows: nobody, a problem, or a face whose embedding is given. */
export type Scene = { problem: FaceProblem } | { face: Float32Array };

/**
 * The face pipeline with a scripted camera: `scene` is what each frame
 * shows; matching is the real one, on the vectors the scene gives.
 */
export function fake_pipeline(initial: Scene = { problem: 'no_face' }) {
  const state = { scene: initial, frames: 0 };
  const camera: Omit<FaceCamera, 'video'> = { stream: null, ready: true, error: null, inputs: [], retry: vi.fn() };
  const pipeline: FacePipeline = {
    load: vi.fn(async () => ({ models: true })),
    preload: vi.fn(),
    analyse: (): FrameAnalysis => {
      state.frames += 1;
      const scene = state.scene;
      const face = { landmarks: [], box: { x: 200, y: 100, w: 200, h: 240 } };
      if ('problem' in scene) return { problem: scene.problem, face: scene.problem === 'no_face' ? null : face, width: 640, height: 480 };
      return { problem: null, face, width: 640, height: 480 };
    },
    embed: () => {
      const scene = state.scene;
      if (!('face' in scene)) throw new Error('no face to embed');
      return scene.face;
    },
    best: best_face_match,
    is_match: is_face_match,
    use_camera: function useFakeCamera() {
      const video = useRef<HTMLVideoElement | null>(null);
      return { ...camera, video };
    },
  };
  return {
    pipeline,
    camera,
    show(scene: Scene) {
      state.scene = scene;
    },
    get frames() {
      return state.frames;
    },
  };
}

/** jsdom's video elements never get data; the tests' camera always has a frame. */
export function video_has_frames(): void {
  vi.spyOn(HTMLMediaElement.prototype, 'readyState', 'get').mockReturnValue(4);
}
