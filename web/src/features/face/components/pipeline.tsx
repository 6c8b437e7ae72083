import { createContext, useContext, type ReactNode } from 'react';
import type { FaceEntry } from '@/lib/offline/faces';
import { analyse_frame, type FaceBox, type FaceProblem, type FrameAnalysis } from '../analyse';
import { face_embedding } from '../embedding';
import { best_face_match, is_face_match, type FaceMatch } from '../match';
import { load_face_models, preload_face_models, type FaceModels } from '../models';
import { use_camera, type CameraInput, type FaceCamera } from '../use-camera';

export type { CameraInput, FaceBox, FaceCamera, FaceMatch, FaceProblem, FrameAnalysis };

/**
 * The face pipeline as the components use it: models, frame analysis,
 * embedding, matching and the camera. The page gets the real one; tests
 * hand in fakes through `FacePipelineProvider`.
 */
export type FacePipeline = {
  load(): Promise<unknown>;
  preload(): void;
  analyse(models: unknown, source: HTMLVideoElement): Promise<FrameAnalysis> | FrameAnalysis;
  embed(models: unknown, source: HTMLVideoElement, analysis: FrameAnalysis): Promise<Float32Array> | Float32Array;
  best(embedding: Float32Array, entries: FaceEntry[]): FaceMatch | null;
  is_match(match: FaceMatch): boolean;
  use_camera(active: boolean, deviceId: string | null): FaceCamera;
};

/** The models of this page and the browser's camera. */
export const page_face_pipeline: FacePipeline = {
  load: load_face_models,
  preload: preload_face_models,
  analyse: (models, source) => analyse_frame(models as FaceModels, source),
  embed: (models, source, analysis) => face_embedding(models as FaceModels, source, analysis),
  best: best_face_match,
  is_match: is_face_match,
  use_camera,
};

const PipelineContext = createContext<FacePipeline>(page_face_pipeline);

export function FacePipelineProvider({ pipeline, children }: { pipeline: FacePipeline; children: ReactNode }) {
  return <PipelineContext.Provider value={pipeline}>{children}</PipelineContext.Provider>;
}

export function use_face_pipeline(): FacePipeline {
  return useContext(PipelineContext);
}

/** The cosine of two unit-length vectors. */
export function cosine(a: ArrayLike<number>, b: ArrayLike<number>): number {
  let sum = 0;
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) sum += a[i] * b[i];
  return sum;
}
