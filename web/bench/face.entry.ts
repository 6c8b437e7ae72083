// The face check-in path of the page, timed frame by frame in the browser for
// bench/face.mjs: the landmarks, the alignment, the embedding and the match,
// one after the other as the live screen runs them, on a photo shown again and
// again (the landmarker's video mode tracks the face from frame to frame).
import type { FaceEntry } from '@/lib/offline/faces';
import { analyse_frame, type FrameAnalysis } from '@/features/face/analyse';
import { EMBEDDING_LENGTH } from '@/features/face/constants';
import { combine_outputs, model_input } from '@/features/face/embedding';
import { best_face_match } from '@/features/face/match';
import { webgl_renderer } from '@/features/face/delegate';
import { load_face_models, load_face_models_on, type Delegate, type FaceModels } from '@/features/face/models';

let models: FaceModels | null = null;

async function image(url: string): Promise<HTMLImageElement> {
  const element = new Image();
  element.src = url;
  await element.decode();
  return element;
}

/** Members with 3 random unit vectors each, built once as the live screen holds them. */
function gallery(members: number): FaceEntry[] {
  return Array.from({ length: members }, (_, i) => ({
    memberId: String(i),
    name: String(i),
    number: i,
    vectors: Array.from({ length: 3 }, () => {
      const v = Float32Array.from({ length: EMBEDDING_LENGTH }, () => Math.random() - 0.5);
      const n = Math.hypot(...v);
      return v.map((x) => x / n);
    }),
  }));
}

const bench = {
  renderer: () => webgl_renderer(),
  /** Loads the models: on the delegate the page picks ('auto'), or on the one given. */
  async load(delegate: Delegate | 'auto'): Promise<{ delegate: Delegate; ms: number }> {
    const start = performance.now();
    models = await (delegate === 'auto' ? load_face_models() : load_face_models_on(delegate));
    return { delegate: models.delegate, ms: performance.now() - start };
  },
  /**
   * Loads the models as the page does, with WebGL's renderer name hidden as
   * some browsers hide it: the delegate then comes from a timed trial.
   */
  async load_with_renderer_hidden(): Promise<{ delegate: Delegate; ms: number }> {
    for (const context of [WebGLRenderingContext, WebGL2RenderingContext]) {
      const { getExtension, getParameter } = context.prototype;
      context.prototype.getExtension = function (this: WebGLRenderingContext, name: string) {
        return name === 'WEBGL_debug_renderer_info' ? null : (getExtension as (this: WebGLRenderingContext, name: string) => unknown).call(this, name);
      } as typeof getExtension;
      context.prototype.getParameter = function (this: WebGLRenderingContext, which: number) {
        return which === this.RENDERER ? 'WebKit WebGL' : getParameter.call(this, which);
      } as typeof getParameter;
    }
    if (webgl_renderer() !== 'WebKit WebGL') throw new Error(`the renderer's name is not hidden: ${webgl_renderer()}`);
    return bench.load('auto');
  },
  /** Per-stage and whole-frame times in ms over `frames` frames; frames with a problem count as `problems`. */
  async time_frames(url: string, frames: number, members: number) {
    const photo = await image(url);
    const entries = gallery(members);
    let analysis: FrameAnalysis = analyse_frame(models!, photo);
    for (let i = 0; i < 3; i += 1) analysis = analyse_frame(models!, photo);
    const stages = { landmarks: [] as number[], alignment: [] as number[], embedding: [] as number[], match: [] as number[], total: [] as number[] };
    let problems = 0;
    let matched = 0;
    for (let i = 0; i < frames; i += 1) {
      const t0 = performance.now();
      analysis = analyse_frame(models!, photo);
      const t1 = performance.now();
      if (analysis.problem) {
        problems += 1;
        continue;
      }
      const input = model_input(photo, analysis);
      const t2 = performance.now();
      const embedding = combine_outputs(await models!.run_embedder(input), EMBEDDING_LENGTH);
      const t3 = performance.now();
      if (best_face_match(embedding, entries)) matched += 1;
      const t4 = performance.now();
      stages.landmarks.push(t1 - t0);
      stages.alignment.push(t2 - t1);
      stages.embedding.push(t3 - t2);
      stages.match.push(t4 - t3);
      stages.total.push(t4 - t0);
    }
    return { stages, problems, matched };
  },
};

declare global {
  interface Window {
    face_bench: typeof bench;
  }
}
window.face_bench = bench;
