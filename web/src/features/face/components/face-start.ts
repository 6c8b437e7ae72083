import { useEffect, useState } from 'react';
import type { FaceCamera, FacePipeline } from './pipeline';

export type FaceStart = {
  camera: FaceCamera;
  /** The loaded models, boxed so that any value (even undefined) counts as loaded. */
  models: { value: unknown } | null;
  /** The translation key of what stops the camera or the models, if anything. */
  problem: string | null;
  /** Tries the camera again, and the models when they failed to load. */
  retry(): void;
};

/** Starts the camera and loads the face models, for the screens that watch a face. */
export function use_face_start(pipeline: FacePipeline, active: boolean, deviceId: string | null): FaceStart {
  const camera = pipeline.use_camera(active, deviceId);
  const [models, set_models] = useState<{ value: unknown } | null>(null);
  const [load_failed, set_load_failed] = useState(false);
  const [attempt, set_attempt] = useState(0);

  useEffect(() => {
    let live = true;
    set_load_failed(false);
    pipeline.load().then(
      (value) => live && set_models({ value }),
      () => live && set_load_failed(true),
    );
    return () => {
      live = false;
    };
  }, [pipeline, attempt]);

  const retry = () => {
    camera.retry();
    if (load_failed) set_attempt((n) => n + 1);
  };

  const problem = load_failed ? 'face.loadFailed' : camera.error || null;
  return { camera, models, problem, retry };
}
