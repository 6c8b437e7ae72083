import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { use_camera } from './use-camera';

function fake_devices(open: () => Promise<MediaStream>) {
  const devices = {
    getUserMedia: vi.fn(open),
    enumerateDevices: vi.fn(async () => [
      { kind: 'videoinput', deviceId: 'cam-1', label: 'Desk webcam' },
      { kind: 'audioinput', deviceId: 'mic-1', label: 'Microphone' },
      { kind: 'videoinput', deviceId: 'cam-2', label: '' },
    ]),
  };
  vi.stubGlobal('navigator', { ...navigator, mediaDevices: devices });
  return devices;
}

const failure = (name: string, message = '') => Object.assign(new Error(message), { name });

describe('use_camera', () => {
  it.each([
    { cause: failure('NotAllowedError'), error: 'members.photo.cameraDenied' },
    { cause: failure('NotFoundError'), error: 'members.photo.noCamera' },
    { cause: failure('OverconstrainedError'), error: 'members.photo.noCamera' },
    { cause: failure('NotReadableError'), error: 'members.photo.cameraBusy' },
    { cause: failure('UnknownError', 'Starting videoinput failed'), error: 'Starting videoinput failed' },
  ])('says $error when opening fails with $cause.name', async ({ cause, error }) => {
    fake_devices(() => Promise.reject(cause));
    const { result } = renderHook(() => use_camera(true, null));
    await waitFor(() => expect(result.current.error).toBe(error));
    expect(result.current.ready).toBe(false);
  });

  it('says the browser has no camera support', async () => {
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: undefined });
    const { result } = renderHook(() => use_camera(true, null));
    await waitFor(() => expect(result.current.error).toBe('members.photo.noCameraSupport'));
  });

  it('opens the chosen camera, shows it, lists the cameras, retries and stops the camera when turned off', async () => {
    const stop = vi.fn();
    const stream = { getTracks: () => [{ stop }] } as unknown as MediaStream;
    const devices = fake_devices(async () => stream);
    const { result, rerender } = renderHook(({ active, id }) => use_camera(active, id), { initialProps: { active: true, id: 'cam-2' as string | null } });
    await waitFor(() => expect(result.current.inputs).toHaveLength(2));
    expect(devices.getUserMedia).toHaveBeenCalledWith({ audio: false, video: { deviceId: { exact: 'cam-2' }, width: { ideal: 1280 }, height: { ideal: 720 } } });
    expect(result.current.inputs).toEqual([
      { deviceId: 'cam-1', label: 'Desk webcam' },
      { deviceId: 'cam-2', label: '' },
    ]);

    // The video element mounts after the camera opened.
    const video = document.createElement('video');
    vi.spyOn(video, 'play').mockResolvedValue();
    Object.defineProperty(video, 'readyState', { value: 2 });
    act(() => {
      result.current.video.current = video;
    });
    expect(video.srcObject).toBe(stream);
    await waitFor(() => expect(result.current.ready).toBe(true));

    act(() => result.current.retry());
    await waitFor(() => expect(devices.getUserMedia).toHaveBeenCalledTimes(2));
    rerender({ active: false, id: null });
    expect(stop).toHaveBeenCalledTimes(2);
    expect(result.current.ready).toBe(false);
    expect(video.srcObject).toBeNull();
    expect(devices.getUserMedia).toHaveBeenCalledTimes(2);
  });

  it('opens the user-facing camera when none is chosen', async () => {
    const devices = fake_devices(async () => ({ getTracks: () => [] }) as unknown as MediaStream);
    renderHook(() => use_camera(true, null));
    await waitFor(() =>
      expect(devices.getUserMedia).toHaveBeenCalledWith({ audio: false, video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } } }),
    );
  });
});
