export type Delegate = 'GPU' | 'CPU';

/**
 * WebGL renderers that draw on the processor: Chromium's SwiftShader (no GPU,
 * headless, blocked drivers), Mesa's llvmpipe, softpipe and lavapipe, and
 * Windows' Basic Render Driver. MediaPipe's GPU delegate runs there several
 * times slower than its CPU delegate.
 */
const SOFTWARE_RENDERER = /swiftshader|llvmpipe|softpipe|lavapipe|software|basic render driver/i;

/** The renderer names a browser gives when it hides the real one: they say nothing about the hardware. */
const MASKED_RENDERER = /^(webkit webgl|mozilla|generic renderer|angle)$/i;

/**
 * A trial's GPU detection time at or below this (ms) counts as a real GPU
 * without timing the CPU. A blank frame only runs the face detector: a few ms
 * on any GPU, tens of ms on a software renderer.
 */
export const GPU_TRIAL_FAST_MS = 12;

/** What the renderer's name says: 'CPU' for a software renderer, 'GPU' for a named device, null when it says nothing. */
export function delegate_for_renderer(renderer: string | null): Delegate | null {
  const name = renderer?.trim() ?? '';
  if (!name || MASKED_RENDERER.test(name)) return null;
  return SOFTWARE_RENDERER.test(name) ? 'CPU' : 'GPU';
}

/**
 * The faster delegate of a timed trial (median ms of the trial frames each).
 * The GPU is kept when it is fast on its own (`cpu` not timed yet: null) or
 * no slower than the CPU; a GPU that failed (`gpu` null) leaves the CPU.
 */
export function delegate_for_trial(gpu: number | null, cpu: number | null): Delegate | 'time the CPU' {
  if (gpu === null) return 'CPU';
  if (gpu <= GPU_TRIAL_FAST_MS) return 'GPU';
  if (cpu === null) return 'time the CPU';
  return gpu <= cpu ? 'GPU' : 'CPU';
}

/** The median of a few timings. */
export function median(times: readonly number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * The name of the renderer behind the page's WebGL: the unmasked name where
 * the browser gives it, else the plain one; null without WebGL. The probe
 * context is released at once.
 */
export function webgl_renderer(): string | null {
  if (typeof document === 'undefined') return null;
  try {
    const canvas = document.createElement('canvas');
    const gl = (canvas.getContext('webgl2') ?? canvas.getContext('webgl')) as WebGLRenderingContext | null;
    if (!gl) return null;
    try {
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      const name = (info && gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) || gl.getParameter(gl.RENDERER);
      return typeof name === 'string' ? name : null;
    } finally {
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    }
  } catch {
    return null;
  }
}
