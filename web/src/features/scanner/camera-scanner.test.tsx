import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CameraScanner } from './components/camera-scanner';

const mocks = vi.hoisted(() => ({ detect: vi.fn() }));
vi.mock('./detector', () => ({ barcode_detector: () => ({ detect: mocks.detect }) }));

type FakeTrack = { stop: ReturnType<typeof vi.fn>; getCapabilities: () => object; applyConstraints: ReturnType<typeof vi.fn> };

function fake_stream(capabilities: object = {}) {
  const track: FakeTrack = { stop: vi.fn(), getCapabilities: () => capabilities, applyConstraints: vi.fn(async () => undefined) };
  return { track, stream: { getTracks: () => [track], getVideoTracks: () => [track] } };
}

const get_user_media = vi.fn();

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  get_user_media.mockReset();
  mocks.detect.mockReset().mockResolvedValue([{ rawValue: 'KP1:C:ABC123' }, { rawValue: 'OTHER' }]);
  vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia: get_user_media } });
  // The picture is playing as soon as it is asked to.
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'readyState', 'get').mockReturnValue(4);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the camera scanner', () => {
  it('passes on the first code of a reading, at most once every 1.5 s, none while paused or busy', async () => {
    const { stream } = fake_stream();
    get_user_media.mockResolvedValue(stream);
    const on_code = vi.fn();
    const view = render(<CameraScanner onCode={on_code} />);
    await wait(0);
    expect(get_user_media).toHaveBeenCalledWith({ video: { facingMode: { ideal: 'environment' } }, audio: false });
    expect(on_code.mock.calls).toEqual([['KP1:C:ABC123']]);
    await wait(1400);
    expect(on_code).toHaveBeenCalledTimes(1);
    await wait(200);
    expect(on_code).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    await wait(5000);
    expect(on_code).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: 'Resume' }));
    await wait(200);
    expect(on_code).toHaveBeenCalledTimes(3);

    view.rerender(<CameraScanner onCode={on_code} busy />);
    expect(screen.getByRole('status', { name: 'Checking in…' })).toBeInTheDocument();
    await wait(5000);
    expect(on_code).toHaveBeenCalledTimes(3);
  });

  it('asks for the camera facing the way it is told', async () => {
    get_user_media.mockResolvedValue(fake_stream().stream);
    render(<CameraScanner onCode={vi.fn()} facingMode="user" />);
    await wait(0);
    expect(get_user_media).toHaveBeenCalledWith({ video: { facingMode: { ideal: 'user' } }, audio: false });
  });

  it('shows the torch switch only for a camera that has one, and turns it on', async () => {
    const plain = fake_stream();
    get_user_media.mockResolvedValueOnce(plain.stream);
    const view = render(<CameraScanner onCode={vi.fn()} />);
    await wait(0);
    expect(screen.queryByRole('switch', { name: '🔦' })).not.toBeInTheDocument();
    view.unmount();

    const with_torch = fake_stream({ torch: true });
    get_user_media.mockResolvedValueOnce(with_torch.stream);
    render(<CameraScanner onCode={vi.fn()} />);
    await wait(0);
    fireEvent.click(screen.getByRole('switch', { name: '🔦' }));
    await wait(0);
    expect(with_torch.track.applyConstraints).toHaveBeenCalledWith({ advanced: [{ torch: true }] });
    expect(screen.getByRole('switch', { name: '🔦' })).toHaveAttribute('aria-checked', 'true');
  });

  it('stops the camera when it leaves the page', async () => {
    const { stream, track } = fake_stream();
    get_user_media.mockResolvedValue(stream);
    const view = render(<CameraScanner onCode={vi.fn()} />);
    await wait(0);
    expect(track.stop).not.toHaveBeenCalled();
    view.unmount();
    expect(track.stop).toHaveBeenCalled();
  });

  it("says why the camera is unavailable in words, not the browser's, and starts it again on Retry", async () => {
    // WebKit's answer to a camera it cannot open as asked.
    get_user_media.mockRejectedValueOnce(new TypeError('Invalid constraint'));
    get_user_media.mockResolvedValueOnce(fake_stream().stream);
    const on_code = vi.fn();
    render(<CameraScanner onCode={on_code} />);
    await wait(0);
    expect(screen.getByRole('alert')).toHaveTextContent('Camera unavailable');
    expect(screen.getByRole('alert')).toHaveTextContent('No camera found. Plug in a webcam or upload a file.');
    expect(screen.getByRole('alert')).not.toHaveTextContent('Invalid constraint');

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await wait(0);
    expect(get_user_media).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(on_code).toHaveBeenCalledWith('KP1:C:ABC123');
  });

  it('shows a reader that cannot start as a camera error', async () => {
    get_user_media.mockResolvedValue(fake_stream().stream);
    mocks.detect.mockRejectedValue(new Error('failed to asynchronously prepare wasm'));
    render(<CameraScanner onCode={vi.fn()} />);
    await wait(0);
    expect(screen.getByRole('alert')).toHaveTextContent('failed to asynchronously prepare wasm');
  });
});
