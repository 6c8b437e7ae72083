import { Camera, RefreshCw, SwitchCamera, Upload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, Spinner, UserText } from '@/components/ui';
import { camera_error_text } from '@/lib/camera-errors';
import { class_join } from '@/lib/class-join';
import { shrink_image } from '@/lib/images';
import { camera_constraints, centre_square, is_mirrored, next_camera } from './photo-camera';

export type PhotoDialogProps = {
  open: boolean;
  onOpenChange(open: boolean): void;
  onPicked(file: File): void;
  /** No closing while busy. */
  busy?: boolean;
  title?: string;
  hint?: string;
};

type Capture = { file: File; url: string };

const JPEG_QUALITY = 0.9;

function stop_stream(stream: MediaStream | null): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

function show_stream(element: HTMLVideoElement, stream: MediaStream): void {
  element.srcObject = stream;
  // Autoplay may be refused; the muted preview then starts on the element's own autoplay.
  void Promise.resolve()
    .then(() => element.play?.())
    .catch(() => undefined);
}

/** The frame's centred square as a JPEG file named after the current time, or null when nothing could be drawn. */
async function capture_frame(video: HTMLVideoElement): Promise<Capture | null> {
  const { videoWidth: width, videoHeight: height } = video;
  if (!width || !height) return null;
  const square = centre_square(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = square.out;
  canvas.height = square.out;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.drawImage(video, square.x, square.y, square.side, square.side, 0, 0, square.out, square.out);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', JPEG_QUALITY));
  if (!blob) return null;
  const file = new File([blob], `member-${Date.now()}.jpg`, { type: 'image/jpeg', lastModified: Date.now() });
  return { file, url: URL.createObjectURL(file) };
}

const upload_label =
  'relative inline-flex h-10 cursor-pointer items-center justify-center gap-2 rounded-lg border border-line px-4 text-sm font-semibold text-fg hover:bg-subtle focus-within:outline-2 focus-within:outline-primary';

/** Takes a square photo from a camera, or a picked image file. */
export function PhotoDialog({ open, onOpenChange, onPicked, busy = false, title, hint }: PhotoDialogProps) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const [deviceId, setDeviceId] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [live, setLive] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [cameras, setCameras] = useState<string[]>([]);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [mirrored, setMirrored] = useState(true);
  const [capture, setCapture] = useState<Capture | null>(null);
  const [shrinking, setShrinking] = useState(false);
  const locked = busy || shrinking;
  // The preview element may mount after the camera has opened (the dialog's
  // portal renders late): whichever comes second joins them.
  const attach_video = useCallback((element: HTMLVideoElement | null) => {
    video.current = element;
    if (element && stream.current) show_stream(element, stream.current);
  }, []);

  // The camera runs while the dialog is open and no capture is shown.
  useEffect(() => {
    if (!open || capture) return;
    let stopped = false;
    setLive(false);
    setProblem(null);
    (async () => {
      const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
      if (!devices?.getUserMedia) {
        setProblem(camera_error_text(null, t));
        return;
      }
      try {
        const opened = await devices.getUserMedia(camera_constraints(deviceId));
        if (stopped) {
          stop_stream(opened);
          return;
        }
        stream.current = opened;
        const track = opened.getVideoTracks()[0];
        const settings = track?.getSettings?.() ?? {};
        setMirrored(is_mirrored(settings.facingMode, track?.label));
        setActiveId(settings.deviceId ?? deviceId);
        if (video.current) show_stream(video.current, opened);
        setLive(true);
        const listed = (await devices.enumerateDevices?.()) ?? [];
        if (!stopped) setCameras(listed.filter((d) => d.kind === 'videoinput' && d.deviceId).map((d) => d.deviceId));
      } catch (error) {
        if (stopped) return;
        setProblem(camera_error_text(error, t));
      }
    })();
    return () => {
      stopped = true;
      stop_stream(stream.current);
      stream.current = null;
      if (video.current) video.current.srcObject = null;
    };
  }, [open, capture, deviceId, attempt, t]);

  // Closing forgets the capture and its image.
  useEffect(() => {
    if (open) return;
    setCapture((current) => {
      if (current) URL.revokeObjectURL(current.url);
      return null;
    });
    setDeviceId(null);
    setCameras([]);
  }, [open]);

  async function take() {
    if (!video.current) return;
    const taken = await capture_frame(video.current);
    if (taken) setCapture(taken);
  }

  function retake() {
    if (capture) URL.revokeObjectURL(capture.url);
    setCapture(null);
  }

  async function pick_file(event: ChangeEvent<HTMLInputElement>) {
    const input = event.target;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    setShrinking(true);
    try {
      onPicked(await shrink_image(file));
    } finally {
      setShrinking(false);
    }
  }

  const switch_to = next_camera(cameras, activeId);

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => (next || !locked) && onOpenChange(next)}
      title={title ?? t('members.changePhoto')}
      description={hint ?? t('members.photo.hint')}
      footer={
        <>
          <label className={class_join(upload_label, locked && 'pointer-events-none opacity-50')}>
            <Upload className="size-4" aria-hidden />
            {t('members.photo.upload')}
            <input type="file" accept="image/*" className="sr-only" disabled={locked} onChange={(e) => void pick_file(e)} />
          </label>
          {capture ? (
            <>
              <Button variant="outline" onClick={retake} disabled={locked}>
                {t('members.photo.retake')}
              </Button>
              <Button onClick={() => onPicked(capture.file)} loading={busy}>
                {t('members.photo.use')}
              </Button>
            </>
          ) : (
            <Button onClick={() => void take()} disabled={!live || locked}>
              <Camera className="size-4" aria-hidden />
              {t('members.photo.take')}
            </Button>
          )}
        </>
      }
    >
      {problem && !capture && (
        <div role="alert" className="flex flex-col items-center gap-3 rounded-xl border border-danger/40 bg-danger/10 px-4 py-6 text-center">
          <p className="font-semibold text-danger">{t('scanner.cameraError')}</p>
          <p className="text-sm text-fg">
            <UserText>{problem}</UserText>
          </p>
          <Button variant="outline" size="sm" onClick={() => setAttempt((n) => n + 1)}>
            <RefreshCw className="size-4" aria-hidden />
            {t('common.retry')}
          </Button>
        </div>
      )}
      {/* The preview stays mounted while the camera starts, so the stream always has its element. */}
      <div className={class_join('relative mx-auto aspect-square w-full max-w-sm overflow-hidden rounded-xl bg-black', problem && !capture && 'hidden')}>
        {capture ? (
          <img src={capture.url} alt={title ?? t('members.changePhoto')} className="size-full object-cover" />
        ) : (
          <>
            <video ref={attach_video} muted playsInline autoPlay className={class_join('size-full object-cover', mirrored && '-scale-x-100')} />
            {!live && !problem && (
              <div className="absolute inset-0 flex items-center justify-center">
                <Spinner className="size-7 text-white" />
              </div>
            )}
            <div aria-hidden className="pointer-events-none absolute inset-[12%] rounded-full border-2 border-white/80" />
            {live && switch_to !== null && cameras.length > 1 && (
              <Button
                variant="secondary"
                size="icon"
                className="absolute bottom-3 end-3"
                aria-label={t('entrance.switchCamera')}
                title={t('entrance.switchCamera')}
                onClick={() => setDeviceId(switch_to)}
              >
                <SwitchCamera className="size-4" aria-hidden />
              </Button>
            )}
          </>
        )}
      </div>
    </Dialog>
  );
}
