import type { FaceLandmarker, FaceLandmarkerResult } from '@mediapipe/tasks-vision';
import { next_frame_time, source_size, type FaceSource } from './source';
import { EMBEDDING_LENGTH, FACE_ASSETS, LANDMARKER_INPUT_SIDE, MODEL_INPUT_SIDE } from './constants';
import { delegate_for_renderer, delegate_for_trial, median, webgl_renderer, type Delegate } from './delegate';

export type { Delegate };

/** The loaded face models as the pipeline uses them. */
export type FaceModels = {
  /** Which landmarker delegate runs: the GPU, or the CPU when the GPU could not or is no faster (a software renderer). */
  delegate: Delegate;
  /** Finds the faces of a frame (time stamps always grow, as the video mode requires). */
  detect(source: FaceSource): FaceLandmarkerResult;
  /** Runs the embedding model on the face and its mirror; the raw outputs, both embeddings one after the other. */
  run_embedder(input: Float32Array): Promise<Float32Array>;
};

/** How the landmarker delegate is picked: from the renderer and a trial ('auto'), or forced (benchmarks). */
export type DelegateChoice = Delegate | 'auto';

const assets = (path: string) => new URL(`${FACE_ASSETS}${path}`, document.baseURI).href;

/** Detections timed per delegate in the trial, after one untimed warm-up. */
const TRIAL_FRAMES = 3;

type Canvas = HTMLCanvasElement | OffscreenCanvas;
const new_canvas = (width: number, height: number): Canvas => {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

/**
 * The frame as the landmarker reads it: frames larger than its input are
 * drawn scaled down into one reused canvas first, so that the landmarker
 * converts and copies a small image instead of the whole camera frame. Its
 * landmarks are fractions of the image, the same for both sizes.
 */
function landmarker_input(): (source: FaceSource) => FaceSource {
  let canvas: Canvas | null = null;
  let context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null = null;
  return (source) => {
    const { width, height } = source_size(source);
    const scale = LANDMARKER_INPUT_SIDE / Math.max(width, height);
    if (!(scale < 1)) return source;
    const w = Math.max(1, Math.round(width * scale));
    const h = Math.max(1, Math.round(height * scale));
    if (!canvas) {
      canvas = new_canvas(w, h);
      context = canvas.getContext('2d', { alpha: false }) as typeof context;
    }
    if (!context) return source;
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    context.drawImage(source, 0, 0, w, h);
    return canvas;
  };
}

async function create_landmarker(choice: DelegateChoice): Promise<{ landmarker: FaceLandmarker; delegate: Delegate; time: number }> {
  const { FaceLandmarker } = await import('@mediapipe/tasks-vision');
  const fileset = { wasmLoaderPath: assets('mediapipe/vision_wasm_internal.js'), wasmBinaryPath: assets('mediapipe/vision_wasm_internal.wasm') };
  const create = (delegate: Delegate) =>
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
  // blank frames decide between the GPU and the CPU. Without WebGL the CPU
  // fails there too (it still reads frames through WebGL), and the load fails
  // instead of every frame failing later. The first detection also warms the
  // delegate up; the next few are timed.
  let time = 0;
  const blank = new_canvas(LANDMARKER_INPUT_SIDE, Math.round((LANDMARKER_INPUT_SIDE * 9) / 16));
  const paint = blank.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  paint?.fillRect(0, 0, blank.width, blank.height);
  type Tried = { landmarker: FaceLandmarker; delegate: Delegate; ms: number };
  const tried = async (delegate: Delegate, timed: boolean): Promise<Tried> => {
    const landmarker = await create(delegate);
    try {
      const times: number[] = [];
      for (let i = 0; i <= (timed ? TRIAL_FRAMES : 0); i += 1) {
        const start = performance.now();
        time = next_frame_time(time, start);
        landmarker.detectForVideo(blank, time);
        if (i > 0) times.push(performance.now() - start);
      }
      return { landmarker, delegate, ms: times.length ? median(times) : 0 };
    } catch (error) {
      landmarker.close();
      throw error;
    }
  };
  const found = (t: Tried) => ({ landmarker: t.landmarker, delegate: t.delegate, time });

  // A forced delegate, or the one the renderer names (a software renderer is
  // no GPU). Without WebGL at all neither delegate can run: the GPU is tried
  // first, as anywhere, and the load fails.
  const renderer = choice === 'auto' ? webgl_renderer() : null;
  const named = choice !== 'auto' ? choice : renderer === null ? 'GPU' : delegate_for_renderer(renderer);
  if (named) {
    const other: Delegate = named === 'GPU' ? 'CPU' : 'GPU';
    return found(await tried(named, false).catch(() => tried(other, false)));
  }
  // A renderer that does not say: time the GPU, and the CPU too when the GPU is slow.
  const gpu = await tried('GPU', true).catch(() => null);
  const first = delegate_for_trial(gpu?.ms ?? null, null);
  if (!gpu || first !== 'time the CPU') return found(gpu ?? (await tried('CPU', false)));
  const cpu = await tried('CPU', true).catch(() => null);
  if (!cpu || delegate_for_trial(gpu.ms, cpu.ms) === 'GPU') {
    cpu?.landmarker.close();
    return found(gpu);
  }
  gpu.landmarker.close();
  return found(cpu);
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

async function load(choice: DelegateChoice): Promise<FaceModels> {
  const embedding_model = fetch_bytes(assets('mobile_facenet.tflite'));
  embedding_model.catch(() => undefined);
  // Both runtimes start through the same global loader slot, so they start
  // one after the other; the embedding model downloads meanwhile.
  const found = await create_landmarker(choice);
  const embedder = await create_embedder(embedding_model).catch((error: unknown) => {
    found.landmarker.close();
    throw error;
  });
  const { Tensor } = await import('@litertjs/core');
  let time = found.time;
  const side = MODEL_INPUT_SIDE;
  const input_of = landmarker_input();
  const run_embedder = async (input: Float32Array) => {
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
  };
  // The first run of a compiled model sets up its buffers: done here, not on the first face.
  await run_embedder(new Float32Array(2 * side * side * 3)).catch((error: unknown) => {
    found.landmarker.close();
    throw error;
  });
  return {
    delegate: found.delegate,
    detect(source) {
      time = next_frame_time(time, performance.now());
      return found.landmarker.detectForVideo(input_of(source), time);
    },
    run_embedder,
  };
}

let loading: Promise<FaceModels> | null = null;

/** The face models, loaded once per page; callers share the load, and a failed one is tried again next time. */
export function load_face_models(): Promise<FaceModels> {
  loading ??= load('auto').catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/** The face models on the given landmarker delegate (falling back to the other when it fails), loaded anew: for benchmarks. */
export function load_face_models_on(delegate: Delegate): Promise<FaceModels> {
  return load(delegate);
}

/** Starts loading the models when the page has a moment (idle, or after 2 s at the latest). */
export function preload_face_models(): void {
  const start = () => void load_face_models().catch(() => undefined);
  if (typeof requestIdleCallback === 'function') requestIdleCallback(start, { timeout: 2_000 });
  else setTimeout(start, 500);
}
