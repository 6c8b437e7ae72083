import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { useState } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { ChangeMemberPhoto } from './components/change-member-photo';
import { MemberPhoto } from '@/components/members/member-photo';
import { PhotoDialog } from '@/components/members/photo-dialog';
import { centre_square, is_mirrored, next_camera } from '@/components/members/photo-camera';
import { GYM, render_in_gym, serve_basics } from './test-kit';

type FakeTrack = { stop: ReturnType<typeof vi.fn>; label: string; getSettings(): MediaTrackSettings };

/** A browser camera interface: each opening gives a new track on the camera asked for. */
function fake_cameras(ids = ['cam-1'], failure?: unknown) {
  const tracks: FakeTrack[] = [];
  const getUserMedia = vi.fn(async (constraints: MediaStreamConstraints) => {
    if (failure) throw failure;
    const video = constraints.video as MediaTrackConstraints;
    const asked = (video.deviceId as { exact?: string } | undefined)?.exact ?? ids[0];
    const track: FakeTrack = { stop: vi.fn(), label: `Camera ${asked}`, getSettings: () => ({ deviceId: asked, facingMode: 'user' }) };
    tracks.push(track);
    return { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
  });
  const enumerateDevices = vi.fn(async () => ids.map((deviceId) => ({ kind: 'videoinput', deviceId, label: deviceId, groupId: '' })));
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia, enumerateDevices }, configurable: true });
  return { getUserMedia, tracks };
}

const original_url = { create: URL.createObjectURL, revoke: URL.revokeObjectURL };
beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  URL.createObjectURL = vi.fn(() => 'blob:photo');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  Reflect.deleteProperty(navigator, 'mediaDevices');
  URL.createObjectURL = original_url.create;
  URL.revokeObjectURL = original_url.revoke;
});

/** The dialog as a page holds it: open until closed. */
function Host({ onPicked = vi.fn(), busy = false }: { onPicked?(file: File): void; busy?: boolean }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <p>{open ? 'open' : 'closed'}</p>
      <PhotoDialog open={open} onOpenChange={setOpen} onPicked={onPicked} busy={busy} />
    </>
  );
}

const take_button = () => screen.getByRole('button', { name: 'Take photo' });

describe('photo dialog camera', () => {
  it('asks for the front camera at 1280 × 720 without sound, and stops it on closing', async () => {
    const { getUserMedia, tracks } = fake_cameras();
    render(<Host />);
    await waitFor(() => expect(take_button()).toBeEnabled());
    expect(getUserMedia).toHaveBeenCalledWith({ audio: false, video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } } });
    expect(screen.getByRole('dialog')).toHaveAccessibleDescription("Center the member's face in the circle.");
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByText('closed')).toBeInTheDocument();
    expect(tracks[0].stop).toHaveBeenCalled();
  });

  // The texts for each cause are the shared camera error texts; here, that the dialog shows them.
  it.each([
    { case: 'the camera in use', failure: new DOMException('busy', 'NotReadableError'), text: 'The camera is being used by another app. Close it and retry.' },
    { case: 'no camera interface', failure: 'no interface', text: "This browser can't use the camera. Upload a file instead." },
  ])('$case: "$text", with "Upload a file" still there', async ({ failure, text }) => {
    if (failure !== 'no interface') fake_cameras(['cam-1'], failure);
    render(<Host />);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Camera unavailable');
    expect(alert).toHaveTextContent(text);
    expect(screen.getByLabelText('Upload a file')).toBeEnabled();
    expect(take_button()).toBeDisabled();
  });

  it('"Retry" asks the camera again', async () => {
    const { getUserMedia } = fake_cameras(['cam-1'], new DOMException('busy', 'NotReadableError'));
    render(<Host />);
    await userEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(getUserMedia).toHaveBeenCalledTimes(2));
  });

  it('switches to the next camera, wrapping around to the first', async () => {
    const { getUserMedia, tracks } = fake_cameras(['cam-1', 'cam-2']);
    render(<Host />);
    const switch_camera = await screen.findByRole('button', { name: 'Switch camera' });
    await userEvent.click(switch_camera);
    await waitFor(() => expect(getUserMedia).toHaveBeenLastCalledWith({ audio: false, video: { deviceId: { exact: 'cam-2' } } }));
    expect(tracks[0].stop).toHaveBeenCalled();
    await userEvent.click(await screen.findByRole('button', { name: 'Switch camera' }));
    await waitFor(() => expect(getUserMedia).toHaveBeenLastCalledWith({ audio: false, video: { deviceId: { exact: 'cam-1' } } }));
  });

  it('captures the centred square as a JPEG, stops the camera meanwhile and hands the file over', async () => {
    const { tracks } = fake_cameras();
    const drawImage = vi.fn();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage } as never);
    const toBlob = vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((done) => done(new Blob(['jpeg'], { type: 'image/jpeg' })));
    vi.spyOn(HTMLVideoElement.prototype, 'videoWidth', 'get').mockReturnValue(1920);
    vi.spyOn(HTMLVideoElement.prototype, 'videoHeight', 'get').mockReturnValue(1080);
    const picked = vi.fn();
    render(<Host onPicked={picked} />);
    await waitFor(() => expect(take_button()).toBeEnabled());

    await userEvent.click(take_button());
    await userEvent.click(await screen.findByRole('button', { name: 'Use this photo' }));
    expect(drawImage).toHaveBeenCalledWith(expect.any(HTMLVideoElement), 420, 0, 1080, 1080, 0, 0, 720, 720);
    expect(toBlob).toHaveBeenCalledWith(expect.any(Function), 'image/jpeg', 0.9);
    expect(tracks[0].stop).toHaveBeenCalled();
    const file = picked.mock.calls[0][0] as File;
    expect(file.name).toMatch(/^member-\d{13}\.jpg$/);
    expect(file.type).toBe('image/jpeg');

    await userEvent.click(screen.getByRole('button', { name: 'Retake' }));
    await waitFor(() => expect(tracks).toHaveLength(2));
  });

  it('hands over an uploaded image, and cannot be closed while busy', async () => {
    fake_cameras();
    const picked = vi.fn();
    const { rerender } = render(<Host onPicked={picked} />);
    const photo = new File(['png'], 'amina.png', { type: 'image/png' });
    await userEvent.upload(screen.getByLabelText('Upload a file'), photo);
    // A picture that cannot be decoded here is kept as it is.
    await waitFor(() => expect(picked).toHaveBeenCalledWith(photo));

    rerender(<Host onPicked={picked} busy />);
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await userEvent.keyboard('{Escape}');
    expect(screen.getByText('open')).toBeInTheDocument();
  });
});

describe('camera rules', () => {
  it.each([
    { facing: 'user', label: 'Integrated Webcam', mirrored: true },
    { facing: undefined, label: 'USB Camera', mirrored: true },
    { facing: 'environment', label: 'Camera 0', mirrored: false },
    { facing: undefined, label: 'Back Camera', mirrored: false },
    { facing: undefined, label: 'camera2 0, facing REAR', mirrored: false },
  ])('$label ($facing): mirrored $mirrored', ({ facing, label, mirrored }) => {
    expect(is_mirrored(facing, label)).toBe(mirrored);
  });

  it.each([
    { width: 1280, height: 720, square: { x: 280, y: 0, side: 720, out: 720 } },
    { width: 640, height: 480, square: { x: 80, y: 0, side: 480, out: 480 } },
    { width: 1080, height: 1920, square: { x: 0, y: 420, side: 1080, out: 720 } },
  ])('a $width × $height frame', ({ width, height, square }) => {
    expect(centre_square(width, height)).toEqual(square);
  });

  it('the next camera wraps around', () => {
    expect(['a', 'b', 'c'].map((id) => next_camera(['a', 'b', 'c'], id))).toEqual(['b', 'c', 'a']);
    expect(next_camera(['a', 'b'], null)).toBe('a');
  });
});

describe('member photo', () => {
  it('without a photo it is the initials, with nothing to open', () => {
    render(<MemberPhoto name="Amina Kaci" photo={null} size={112} caption="#7" />);
    expect(screen.getByText('AK')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('opens large with the name and caption, falls back to large initials, and closes on the backdrop', async () => {
    render(<MemberPhoto name="Amina Kaci" photo="https://hub.tarvo.app/storage/members/a.jpg" size={112} caption="#7" />);
    await userEvent.click(screen.getByRole('button', { name: 'See the photo large' }));
    const overlay = screen.getByRole('dialog', { name: 'Amina Kaci' });
    expect(overlay).toHaveAccessibleDescription('#7');
    const large = screen.getAllByRole('img', { name: 'Amina Kaci' }).find((img) => overlay.contains(img));
    large?.dispatchEvent(new Event('error'));
    await waitFor(() => expect(overlay.querySelector('img')).toBeNull());
    expect(overlay).toHaveTextContent('AK');
    expect(overlay.querySelector('[style*="280px"]')).not.toBeNull();

    await userEvent.click(overlay);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('change member photo', () => {
  it('uploads the picked photo at once as a form, then says so and closes', async () => {
    serve_basics();
    fake_cameras();
    let sent: FormDataEntryValue | null = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/members/m-7/update`), async ({ request }) => {
        sent = (await request.formData()).get('photo');
        return HttpResponse.json({ data: { id: 'm-7' } });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    render_in_gym(<ChangeMemberPhoto memberId="m-7" name="Amina Kaci" photo={null} memberNumber={7} />);
    expect(screen.getByText('#7')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Change photo' }));
    await userEvent.upload(screen.getByLabelText('Upload a file'), new File(['png'], 'amina.png', { type: 'image/png' }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Photo updated'));
    expect(await (sent as Blob | null)?.text()).toBe('png');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
