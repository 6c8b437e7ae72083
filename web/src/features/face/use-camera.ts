import { useEffect, useState, type RefObject } from 'react';
import { camera_error_text } from '@/lib/camera-errors';

export type CameraInput = { deviceId: string; label: string };

/** An open camera: its stream, the element showing it, whether it has data, why it failed, the cameras there are. */
export type FaceCamera = {
  stream: MediaStream | null;
  /** Give it to the `<video>`: the stream joins the element whenever both exist. */
  video: RefObject<HTMLVideoElement | null>;
  ready: boolean;
  /** A translation key for the known causes, else the browser's own message. */
  error: string | null;
  inputs: CameraInput[];
  retry(): void;
};

/** The request: the chosen camera, else the one facing the user; 1280 × 720 when it can. */
export function face_camera_constraints(deviceId: string | null): MediaStreamConstraints {
  const size = { width: { ideal: 1280 }, height: { ideal: 720 } };
  return { audio: false, video: deviceId ? { deviceId: { exact: deviceId }, ...size } : { facingMode: 'user', ...size } };
}

function stop(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

/** A ref whose element, when set, is handed to `join` (the element may mount after the camera opened, or before). */
function joining_ref(join: (element: HTMLVideoElement | null) => void): RefObject<HTMLVideoElement | null> {
  let element: HTMLVideoElement | null = null;
  return {
    get current() {
      return element;
    },
    set current(next) {
      element = next;
      join(next);
    },
  };
}

/** The camera while `active`: opened on the given device (or the user-facing one), closed when inactive or unmounted. */
export function use_camera(active: boolean, deviceId: string | null): FaceCamera {
  const [stream, set_stream] = useState<MediaStream | null>(null);
  const [ready, set_ready] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  const [inputs, set_inputs] = useState<CameraInput[]>([]);
  const [attempt, set_attempt] = useState(0);
  const [shown] = useState(() => ({ stream: null as MediaStream | null }));
  const [video] = useState(() =>
    joining_ref((element) => {
      if (element && element.srcObject !== shown.stream) show(element, shown.stream);
    }),
  );

  function show(element: HTMLVideoElement, media: MediaStream | null) {
    element.muted = true;
    element.playsInline = true;
    element.srcObject = media;
    if (!media) return;
    const has_data = () => set_ready(element.readyState >= 2);
    element.addEventListener('loadeddata', has_data, { once: true });
    has_data();
    void element.play?.()?.catch(() => undefined);
  }

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let opened: MediaStream | null = null;
    set_ready(false);
    set_error(null);
    (async () => {
      const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
      if (!devices?.getUserMedia) {
        set_error('members.photo.noCameraSupport');
        return;
      }
      try {
        opened = await devices.getUserMedia(face_camera_constraints(deviceId));
        if (stopped) return stop(opened);
        shown.stream = opened;
        set_stream(opened);
        if (video.current) show(video.current, opened);
        const listed = (await devices.enumerateDevices?.()) ?? [];
        if (!stopped) set_inputs(listed.filter((d) => d.kind === 'videoinput').map((d) => ({ deviceId: d.deviceId, label: d.label })));
      } catch (failure) {
        // The panel translates the key (or shows the browser's message as it is).
        if (!stopped) set_error(camera_error_text(failure, (key) => key));
      }
    })();
    return () => {
      stopped = true;
      stop(opened);
      shown.stream = null;
      // The element showing the stream now, whichever joined it last.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      if (video.current) video.current.srcObject = null;
      set_stream(null);
      set_ready(false);
    };
  }, [active, deviceId, attempt, shown, video]);

  return { stream, video, ready, error, inputs, retry: () => set_attempt((n) => n + 1) };
}
