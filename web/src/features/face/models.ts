import type { FaceLandmarker, FaceLandmarkerResult } from '@mediapipe/tasks-vision';
import type { FaceSource } from './analyse';
import { next_frame_time } from './analyse';
import { EMBEDDING_LENGTH, FACE_ASSETS, MODEL_INPUT_SIDE } from './constants';

/** The loaded face models as the pipeline uses them. */
export type FaceModels = {
  /** Which landmarker delegate runs: the GPU, or the CPU when the GPU could not. */
  delegate: 'GPU' | 'CPU';
  /** Finds the faces of a frame (time stamps always grow, as the video mode requires). */
  detect(source: FaceSource): FaceLandmarkerResult;
  /** Runs the embedding model on the face and its mirror; the raw outputs, both embeddings one after the other. */
  run_embedder(input: Float32Array): Promise<Float32Array>;
};

const assets = (path: string) => new URL(`${FACE_ASSETS}${path}`, document.baseURI).href;

async function create_landmarker(first: 'GPU' | 'CPU'): Promise<{ landmarker: FaceLandmarker; delegate: 'GPU' | 'CPU'; time: number }> {
  const { FaceLandmarker } = await import('@mediapipe/tasks-vision');
  const fileset = { wasmLoaderPath: assets('mediapipe/vision_wasm_internal.js'), wasmBinaryPath: assets('mediapipe/vision_wasm_internal.wasm') };
  const create = (delegate: 'GPU' | 'CPU') =>
    FaceLandmarker.createFromOptions(fileset, {
      baseOptions: { modelAssetPath: assets('face_landmarker.task'), delegate },
      runningMode: 'VIDEO',
      numFaces: 2,
      outputFacialTransformationMatrixes: true,
      minFaceDetectionConfidence: 0.6,
      minFacePresenceConfidence: 0.6,
      minTrackingConfidence: 0.5,
    });
  // A delegate that cannot run the graph only fails at the first detection:
  // one blank frame decides between the GPU and the CPU. Without WebGL the
  // CPU fails there too (it still reads frames through WebGL), and the load
  // fails instead of every frame failing later.
  let time = 0;
  const blank = document.createElement('canvas');
  blank.width = 64;
  blank.height = 64;
  blank.getContext('2d')?.fillRect(0, 0, 64, 64);
  const tried = async (delegate: 'GPU' | 'CPU') => {
    const landmarker = await create(delegate);
    try {
      time = next_frame_time(time, performance.now());
      landmarker.detectForVideo(blank, time);
      return { landmarker, delegate, time };
    } catch (error) {
      landmarker.close();
      throw error;
    }
  };
  return tried(first).catch(() => tried(first === 'GPU' ? 'CPU' : 'GPU'));
}

// LiteRT's runtime may be started only once per page, even when a later model load fails.
let litert: Promise<unknown> | null = null;

async function create_embedder(model: Promise<Uint8Array>) {
  const core = await import('@litertjs/core');
  litert ??= core.loadLiteRt(assets('litert/')).catch((error: unknown) => {
    litert = null;
    throw error;
  });
  await litert;
  return core.loadAndCompile(await model, { accelerator: 'wasm' });
}

async function fetch_bytes(url: string): Promise<Uint8Array> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`${url}: ${answer.status}`);
  return new Uint8Array(await answer.arrayBuffer());
}

async function load(first: 'GPU' | 'CPU'): Promise<FaceModels> {
  const embedding_model = fetch_bytes(assets('mobile_facenet.tflite'));
  embedding_model.catch(() => undefined);
  // Both runtimes start through the same global loader slot, so they start
  // one after the other; the embedding model downloads meanwhile.
  const found = await create_landmarker(first);
  const embedder = await create_embedder(embedding_model).catch((error: unknown) => {
    found.landmarker.close();
    throw error;
  });
  const { Tensor } = await import('@litertjs/core');
  let time = found.time;
  const side = MODEL_INPUT_SIDE;
  return {
    delegate: found.delegate,
    detect(source) {
      time = next_frame_time(time, performance.now());
      return found.landmarker.detectForVideo(source, time);
    },
    async run_embedder(input) {
      const tensor = new Tensor(input, [2, side, side, 3]);
      try {
        const outputs = await embedder.run([tensor]);
        try {
          return Float32Array.from(outputs[0].toTypedArray() as Float32Array).subarray(0, 2 * EMBEDDING_LENGTH);
        } finally {
          for (const output of outputs) output.delete();
        }
      } finally {
        tensor.delete();
      }
    },
  };
}

let loading: Promise<FaceModels> | null = null;

/** The face models, loaded once per page; callers share the load, and a failed one is tried again next time. */
export function load_face_models(): Promise<FaceModels> {
  loading ??= load('GPU').catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/** The face models on the given landmarker delegate (falling back to the other when it fails), loaded anew: for benchmarks. */
export function load_face_models_on(delegate: 'GPU' | 'CPU'): Promise<FaceModels> {
  return load(delegate);
}

/** Starts loading the models when the page has a moment (idle, or after 2 s at the latest). */
export function preload_face_models(): void {
  const start = () => void load_face_models().catch(() => undefined);
  if (typeof requestIdleCallback === 'function') requestIdleCallback(start, { timeout: 2_000 });
  else setTimeout(start, 500);
}
