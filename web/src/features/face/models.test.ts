import { beforeEach, describe, expect, it, vi } from 'vitest';

const mediapipe = vi.hoisted(() => ({
  created: [] as { delegate: string; closed: boolean }[],
  gpu_fails: false,
  cpu_fails: false,
  failures: 0,
  /** What one detection takes on each delegate, on the fake clock (ms). */
  takes: { GPU: 0, CPU: 0 } as Record<string, number>,
  clock: 0,
  sources: [] as unknown[],
}));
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
        detectForVideo(source: unknown) {
          mediapipe.clock += mediapipe.takes[made.delegate];
          mediapipe.sources.push(source);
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
  mediapipe.takes = { GPU: 0, CPU: 0 };
  mediapipe.clock = 0;
  mediapipe.sources = [];
  litert.runtime_loads = 0;
  litert.compiled = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(new Uint8Array([1, 2, 3]))),
  );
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
    expect(mediapipe.created).toEqual([
      { delegate: 'GPU', closed: true },
      { delegate: 'CPU', closed: false },
    ]);
    expect(models.detect(document.createElement('canvas')).faceLandmarks).toEqual([]);
  });

  it('fails the load when neither delegate can detect (no WebGL at all)', async () => {
    mediapipe.gpu_fails = true;
    mediapipe.cpu_fails = true;
    const { load_face_models } = await import('./models');
    await expect(load_face_models()).rejects.toThrow(/activeTexture/);
    expect(mediapipe.created).toEqual([
      { delegate: 'GPU', closed: true },
      { delegate: 'CPU', closed: true },
    ]);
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

  it.each([
    { renderer: 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', delegate: 'CPU' },
    { renderer: 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 (0x00001F82) Direct3D11 vs_5_0 ps_5_0, D3D11)', delegate: 'GPU' },
  ])('runs only the delegate the renderer names: $delegate', async ({ renderer, delegate }) => {
    webgl_named(renderer);
    // Even where the other delegate would be faster: the name decides, no trial runs.
    mediapipe.takes = delegate === 'CPU' ? { GPU: 1, CPU: 50 } : { GPU: 50, CPU: 1 };
    const { load_face_models } = await import('./models');
    expect((await load_face_models()).delegate).toBe(delegate);
    expect(mediapipe.created).toEqual([{ delegate, closed: false }]);
  });

  it('falls back to the GPU when the CPU a software renderer calls for cannot run', async () => {
    webgl_named('Google SwiftShader');
    mediapipe.cpu_fails = true;
    const { load_face_models } = await import('./models');
    expect((await load_face_models()).delegate).toBe('GPU');
    expect(mediapipe.created).toEqual([
      { delegate: 'CPU', closed: true },
      { delegate: 'GPU', closed: false },
    ]);
  });

  it.each([
    {
      case: 'a GPU slower than the CPU',
      takes: { GPU: 60, CPU: 9 },
      delegate: 'CPU',
      created: [
        { delegate: 'GPU', closed: true },
        { delegate: 'CPU', closed: false },
      ],
    },
    {
      case: 'a slow GPU, the CPU slower still',
      takes: { GPU: 30, CPU: 45 },
      delegate: 'GPU',
      created: [
        { delegate: 'GPU', closed: false },
        { delegate: 'CPU', closed: true },
      ],
    },
    { case: 'a fast GPU', takes: { GPU: 3, CPU: 1 }, delegate: 'GPU', created: [{ delegate: 'GPU', closed: false }] },
  ])('times the delegates when the renderer does not say: $case', async ({ takes, delegate, created }) => {
    webgl_named('WebKit WebGL');
    mediapipe.takes = takes;
    vi.spyOn(performance, 'now').mockImplementation(() => mediapipe.clock);
    const { load_face_models } = await import('./models');
    expect((await load_face_models()).delegate).toBe(delegate);
    expect(mediapipe.created).toEqual(created);
  });

  it('hands the landmarker camera frames scaled down to its input, smaller frames as they are', async () => {
    const drawn: unknown[][] = [];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(((type: string) =>
      type === '2d' ? { drawImage: (...args: unknown[]) => drawn.push(args), fillRect() {} } : null) as never);
    const { load_face_models } = await import('./models');
    const models = await load_face_models();
    const frame = (width: number, height: number) => Object.assign(document.createElement('canvas'), { width, height });
    const camera = frame(1280, 720);
    models.detect(camera);
    const scaled = mediapipe.sources.at(-1) as HTMLCanvasElement;
    expect([scaled.width, scaled.height]).toEqual([640, 360]);
    expect(drawn.at(-1)).toEqual([camera, 0, 0, 640, 360]);
    // The same canvas every frame.
    models.detect(frame(1280, 720));
    expect(mediapipe.sources.at(-1)).toBe(scaled);
    const small = frame(480, 360);
    models.detect(small);
    expect(mediapipe.sources.at(-1)).toBe(small);
  });
});

/** WebGL whose renderer has the given name. */
function webgl_named(renderer: string) {
  const gl = {
    RENDERER: 0x1f01,
    getExtension: (name: string) => (name === 'WEBGL_debug_renderer_info' ? { UNMASKED_RENDERER_WEBGL: 0x9246 } : null),
    getParameter: (which: number) => (which === 0x9246 ? renderer : 'WebKit WebGL'),
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(((type: string) => (type.startsWith('webgl') ? gl : null)) as never);
}
