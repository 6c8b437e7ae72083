import { beforeEach, describe, expect, it, vi } from 'vitest';

const mediapipe = vi.hoisted(() => ({ created: [] as { delegate: string; closed: boolean }[], gpu_fails: false, cpu_fails: false, failures: 0 }));
const litert = vi.hoisted(() => ({ runtime_loads: 0, compiled: [] as unknown[], runs: [] as { shape: number[]; deleted: boolean }[] }));

vi.mock('@mediapipe/tasks-vision', () => ({
  FaceLandmarker: {
    async createFromOptions(_fileset: unknown, options: { baseOptions: { delegate: string } }) {
      if (mediapipe.failures > 0) {
        mediapipe.failures -= 1;
        throw new Error('landmarker model missing');
      }
      const made = { delegate: options.baseOptions.delegate, closed: false };
      mediapipe.created.push(made);
      return {
        detectForVideo() {
          if (made.delegate === 'GPU' && mediapipe.gpu_fails) throw new Error('WebGL context lost');
          if (made.delegate === 'CPU' && mediapipe.cpu_fails) throw new Error("Cannot read properties of undefined (reading 'activeTexture')");
          return { faceLandmarks: [], facialTransformationMatrixes: [] };
        },
        close: () => (made.closed = true),
      };
    },
  },
}));

vi.mock('@litertjs/core', () => ({
  loadLiteRt: async () => {
    litert.runtime_loads += 1;
  },
  loadAndCompile: async (model: unknown) => {
    litert.compiled.push(model);
    return {
      run: async ([input]: { shape: number[] }[]) => [
        { toTypedArray: () => Float32Array.from({ length: 384 }, (_, i) => i), delete: () => litert.runs.push({ shape: input.shape, deleted: true }) },
      ],
    };
  },
  Tensor: class {
    constructor(
      public data: Float32Array,
      public shape: number[],
    ) {}
    delete() {}
  },
}));

beforeEach(() => {
  vi.resetModules();
  mediapipe.created = [];
  mediapipe.gpu_fails = false;
  mediapipe.cpu_fails = false;
  mediapipe.failures = 0;
  litert.runtime_loads = 0;
  litert.compiled = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.stubGlobal('fetch', vi.fn(async () => new Response(new Uint8Array([1, 2, 3]))));
});

describe('face models', () => {
  it('runs the landmarker on the GPU when a trial detection works, and shares one load', async () => {
    const { load_face_models } = await import('./models');
    const [first, second] = await Promise.all([load_face_models(), load_face_models()]);
    expect(first).toBe(second);
    expect(first.delegate).toBe('GPU');
    expect(mediapipe.created).toEqual([{ delegate: 'GPU', closed: false }]);
    expect(litert.compiled).toEqual([new Uint8Array([1, 2, 3])]);
    expect(vi.mocked(fetch)).toHaveBeenCalledWith(expect.stringMatching(/\/face\/mobile_facenet\.tflite$/));
  });

  it('falls back to the CPU when the GPU fails at its first detection', async () => {
    mediapipe.gpu_fails = true;
    const { load_face_models } = await import('./models');
    const models = await load_face_models();
    expect(models.delegate).toBe('CPU');
    expect(mediapipe.created).toEqual([{ delegate: 'GPU', closed: true }, { delegate: 'CPU', closed: false }]);
    expect(models.detect(document.createElement('canvas')).faceLandmarks).toEqual([]);
  });

  it('fails the load when neither delegate can detect (no WebGL at all)', async () => {
    mediapipe.gpu_fails = true;
    mediapipe.cpu_fails = true;
    const { load_face_models } = await import('./models');
    await expect(load_face_models()).rejects.toThrow(/activeTexture/);
    expect(mediapipe.created).toEqual([{ delegate: 'GPU', closed: true }, { delegate: 'CPU', closed: true }]);
  });

  it('tries again after a failed load without starting LiteRT twice', async () => {
    const { load_face_models } = await import('./models');
    vi.mocked(fetch).mockResolvedValueOnce(new Response('gone', { status: 404 }));
    await expect(load_face_models()).rejects.toThrow(/404/);
    const models = await load_face_models();
    expect(litert.runtime_loads).toBe(1);
    expect(mediapipe.created.filter((m) => !m.closed)).toHaveLength(1);
    const output = await models.run_embedder(new Float32Array(2 * 112 * 112 * 3));
    expect(output).toHaveLength(384);
    expect(litert.runs.at(-1)).toEqual({ shape: [2, 112, 112, 3], deleted: true });
  });
});
