import { describe, expect, it } from 'vitest';
import { delegate_for_renderer, delegate_for_trial, median } from './delegate';

describe('landmarker delegate', () => {
  it.each([
    // Chromium without a usable GPU (headless, blocked driver): WebGL drawn by SwiftShader.
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', 'CPU'],
    ['Google SwiftShader', 'CPU'],
    ['ANGLE (Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5)', 'CPU'],
    ['llvmpipe (LLVM 12.0.0, 256 bits)', 'CPU'],
    ['softpipe', 'CPU'],
    ['ANGLE (Microsoft, Microsoft Basic Render Driver (0x0000008C) Direct3D11 vs_5_0 ps_5_0, D3D11)', 'CPU'],
    ['Software Adapter', 'CPU'],
    ['ANGLE (Intel, Intel(R) UHD Graphics 620 (0x00005917) Direct3D11 vs_5_0 ps_5_0, D3D11)', 'GPU'],
    ['ANGLE (NVIDIA, NVIDIA GeForce GTX 1650 (0x00001F82) Direct3D11 vs_5_0 ps_5_0, D3D11)', 'GPU'],
    ['Mesa Intel(R) HD Graphics 530 (SKL GT2)', 'GPU'],
    ['AMD Radeon Pro 560X OpenGL Engine', 'GPU'],
    ['Apple M1', 'GPU'],
    // Names that hide the hardware, or none: a trial decides.
    ['WebKit WebGL', null],
    ['ANGLE', null],
    ['  ', null],
    [null, null],
  ])('%s → %s', (renderer, delegate) => {
    expect(delegate_for_renderer(renderer)).toBe(delegate);
  });

  it.each([
    { case: 'a GPU fast on its own', gpu: 4, cpu: null, delegate: 'GPU' },
    { case: 'a slow GPU, the CPU not timed yet', gpu: 60, cpu: null, delegate: 'time the CPU' },
    { case: 'a slow GPU, a faster CPU', gpu: 60, cpu: 9, delegate: 'CPU' },
    { case: 'a GPU slow on a blank frame, the CPU slower still', gpu: 30, cpu: 45, delegate: 'GPU' },
    { case: 'the same time on both', gpu: 20, cpu: 20, delegate: 'GPU' },
    { case: 'a GPU that failed', gpu: null, cpu: null, delegate: 'CPU' },
  ])('trial: $case → $delegate', ({ gpu, cpu, delegate }) => {
    expect(delegate_for_trial(gpu, cpu)).toBe(delegate);
  });

  it('takes the median of the trial frames, so one slow frame does not decide', () => {
    expect(median([5, 90, 6])).toBe(6);
    expect(median([8, 2, 4, 6])).toBe(5);
  });
});
