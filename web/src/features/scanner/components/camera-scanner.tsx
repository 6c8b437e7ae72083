import { Pause, Play } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Spinner, Switch, UserText } from '@/components/ui';
import { camera_error_text } from '@/lib/camera-errors';
import { error_text } from '@/lib/errors';
import { barcode_detector } from '../detector';

export type CameraScannerProps = {
  /** The first code of a reading. */
  onCode: (text: string) => void;
  /** A check-in is running: a spinner covers the view and no code is passed on until it ends. */
  busy?: boolean;
  facingMode?: 'user' | 'environment';
};

/** At most one reading is passed on in this time. */
export const READING_GAP_MS = 1500;
/** The pause between two looks at the picture while nothing is found. */
const LOOK_EVERY_MS = 150;

type TorchTrack = MediaStreamTrack;

function torch_supported(track: TorchTrack | undefined): boolean {
  try {
    return Boolean((track?.getCapabilities?.() as { torch?: boolean } | undefined)?.torch);
  } catch {
    return false;
  }
}

function CameraView({ onCode, busy, facingMode, onError }: Required<CameraScannerProps> & { onError(message: string): void }) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement>(null);
  const track = useRef<TorchTrack | null>(null);
  const [ready, setReady] = useState(false);
  const [paused, setPaused] = useState(false);
  const [torch, setTorch] = useState<{ supported: boolean; on: boolean }>({ supported: false, on: false });
  // Read by the reading loop at each look, so that the loop is started once per stream.
  const latest = useRef({ onCode, onError, t, reading: true });
  latest.current = { onCode, onError, t, reading: !paused && !busy };

  useEffect(() => {
    let stopped = false;
    let stream: MediaStream | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const look = async () => {
      timer = null;
      if (stopped) return;
      const element = video.current;
      let wait = LOOK_EVERY_MS;
      if (latest.current.reading && element && element.readyState >= 2) {
        try {
          const codes = await barcode_detector().detect(element);
          if (stopped) return;
          const first = codes.find((code) => code.rawValue !== '');
          if (first && latest.current.reading) {
            latest.current.onCode(first.rawValue);
            wait = READING_GAP_MS;
          }
        } catch (error) {
          if (!stopped) latest.current.onError(error_text(error));
          return;
        }
      }
      if (!stopped) timer = setTimeout(() => void look(), wait);
    };

    (async () => {
      try {
        stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: { ideal: facingMode } }, audio: false });
        if (stopped) {
          stream.getTracks().forEach((t) => t.stop());
          return;
        }
        track.current = stream.getVideoTracks()[0] ?? null;
        setTorch({ supported: torch_supported(track.current ?? undefined), on: false });
        const element = video.current;
        if (element) {
          element.srcObject = stream;
          try {
            await element.play();
          } catch {
            // Autoplay of a muted camera picture is allowed; a refusal still leaves the picture to read.
          }
        }
        if (stopped) return;
        setReady(true);
        void look();
      } catch (error) {
        if (!stopped) latest.current.onError(camera_error_text(error, latest.current.t));
      }
    })();

    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      stream?.getTracks().forEach((t) => t.stop());
      track.current = null;
    };
  }, [facingMode]);

  async function switch_torch(on: boolean) {
    try {
      await track.current?.applyConstraints({ advanced: [{ torch: on } as MediaTrackConstraintSet] });
      setTorch((state) => ({ ...state, on }));
    } catch {
      // The camera refused: the switch stays as it was.
    }
  }

  return (
    <div className="flex flex-col gap-3">
      <div className="relative aspect-video w-full overflow-hidden rounded-xl bg-black">
        <video ref={video} className="size-full object-cover" muted playsInline autoPlay aria-label={t('scanner.modes.camera')} />
        {/* The finder frame: where the code goes. */}
        <div aria-hidden className="pointer-events-none absolute inset-0 flex items-center justify-center">
          <div className={`aspect-square h-3/5 rounded-2xl border-4 shadow-[0_0_0_100vmax_rgb(0_0_0/0.3)] ${paused ? 'border-white/30' : 'border-white/80'}`} />
        </div>
        {(busy || !ready) && (
          <div className="absolute inset-0 flex items-center justify-center bg-black/40" role="status" aria-label={busy ? t('face.live.checking') : undefined}>
            <Spinner className="size-10 text-white" />
          </div>
        )}
      </div>
      <div className="flex flex-wrap items-center justify-between gap-3">
        <Button variant="outline" onClick={() => setPaused((p) => !p)} disabled={!ready}>
          {paused ? <Play className="size-4" aria-hidden /> : <Pause className="size-4" aria-hidden />}
          {paused ? t('scanner.resume') : t('scanner.pause')}
        </Button>
        {torch.supported && <Switch checked={torch.on} onCheckedChange={(on) => void switch_torch(on)} label="🔦" />}
      </div>
    </div>
  );
}

/**
 * The camera reading member passes and cards: QR codes and Code 128
 * barcodes, one reading at most every 1.5 s, with a finder frame, a pause
 * and, where the camera has one, the torch. A camera that cannot start shows
 * why, with a way to try again.
 */
export function CameraScanner({ onCode, busy = false, facingMode = 'environment' }: CameraScannerProps) {
  const { t } = useTranslation();
  const [attempt, setAttempt] = useState(0);
  const [error, setError] = useState<string | null>(null);
  if (error !== null) {
    return (
      <div role="alert" className="flex flex-col items-center gap-3 rounded-xl border border-danger/40 bg-danger/10 px-6 py-10 text-center">
        <p className="text-lg font-semibold text-fg">{t('scanner.cameraError')}</p>
        <p className="text-sm text-fg/80">
          <UserText>{error}</UserText>
        </p>
        <Button
          onClick={() => {
            setError(null);
            setAttempt((n) => n + 1);
          }}
        >
          {t('common.retry')}
        </Button>
      </div>
    );
  }
  return <CameraView key={attempt} onCode={onCode} busy={busy} facingMode={facingMode} onError={setError} />;
}
