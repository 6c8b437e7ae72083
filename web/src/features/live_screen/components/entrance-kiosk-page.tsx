import { Maximize, SwitchCamera } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router';
import { Button } from '@/components/ui';
import { CheckinResultCard } from '@/components/checkin';
import { play_checkin_tone, type CheckinResult } from '@/lib/checkin';
import { use_door } from '@/lib/door';
import { is_desktop } from '@/lib/desktop/shell';
import { is_window_fullscreen, set_window_fullscreen } from '@/lib/desktop/windows';
import { useGym } from '@/lib/gym';
import { use_wake_lock } from '../hooks';
import { live_settings, type CameraFacing } from '../settings';
import { leave_fullscreen } from './fullscreen';
import { HoldButton } from './hold-button';

/** The same pass shown again this soon is the same visit. */
export const SAME_CODE_MS = 4_000;
const RESULT_MS = 5_000;

/** Shown until the first result, in the three languages members read, whatever the page's language. */
const FIXED_LINES = [
  { lang: 'ar', dir: 'rtl', text: 'اعرض رمز QR من تطبيق Tarvo أمام الكاميرا' },
  { lang: 'fr', dir: 'ltr', text: "Présentez le QR de l'application Tarvo à la caméra" },
  { lang: 'en', dir: 'ltr', text: 'Hold the QR from the Tarvo app up to the camera' },
] as const;

/** What the camera is told: the code it read goes to `onCode`; `busy` while a check-in runs. */
export type KioskCameraProps = { onCode(text: string): void; busy: boolean; facingMode: CameraFacing };

export type EntranceKioskPageProps = {
  /** The camera reading the members' passes. */
  camera(props: KioskCameraProps): ReactNode;
  /** The bars telling the entrance this PC works offline. */
  offlineBars?: ReactNode;
};

/** The entrance's own screen: members show their pass to the camera and are checked in. */
export function EntranceKioskPage({ camera, offlineBars }: EntranceKioskPageProps) {
  const { t } = useTranslation();
  const { checkin_scan } = use_door();
  const { gymId, gym } = useGym();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const kiosk = is_desktop && params.get('kiosk') === '1';
  const [facing, set_facing] = useState<CameraFacing>(() => live_settings.kiosk_camera());
  const [result, set_result] = useState<CheckinResult | null>(null);
  const [failed, set_failed] = useState(false);
  const [busy, set_busy] = useState(false);
  const [seen, set_seen] = useState(false);
  const last = useRef<{ text: string; at: number } | null>(null);
  use_wake_lock();

  useEffect(() => {
    if (kiosk) void set_window_fullscreen(true).catch(() => undefined);
  }, [kiosk]);

  useEffect(() => {
    if (!result && !failed) return;
    const timer = window.setTimeout(() => {
      set_result(null);
      set_failed(false);
    }, RESULT_MS);
    return () => window.clearTimeout(timer);
  }, [result, failed]);

  const on_code = async (raw: string) => {
    const text = raw.trim();
    if (!text) return;
    const now = Date.now();
    if (last.current && last.current.text === text && now - last.current.at < SAME_CODE_MS) return;
    last.current = { text, at: now };
    set_busy(true);
    try {
      const answer = await checkin_scan(gymId, text);
      set_failed(false);
      set_result(answer);
      void play_checkin_tone(answer.status).catch(() => undefined);
    } catch {
      set_result(null);
      set_failed(true);
      void play_checkin_tone('denied').catch(() => undefined);
    } finally {
      set_seen(true);
      set_busy(false);
    }
  };

  const switch_camera = () => {
    const next: CameraFacing = facing === 'user' ? 'environment' : 'user';
    live_settings.set_kiosk_camera(next);
    set_facing(next);
  };

  const exit_kiosk = async () => {
    await leave_fullscreen();
    navigate(`/g/${gymId}`);
  };

  return (
    <div className="dark flex min-h-screen flex-col bg-black text-white">
      {offlineBars}
      <header className="flex flex-wrap items-center gap-3 p-4">
        {gym.logo && <img src={gym.logo} alt="" className="size-12 rounded-lg object-cover" />}
        <p className="me-auto text-xl font-semibold">{gym.name}</p>
        <Button variant="ghost" size="sm" className="text-white" onClick={switch_camera}>
          <SwitchCamera className="size-4" aria-hidden />
          {t('entrance.switchCamera')}
        </Button>
        <Button
          variant="ghost"
          size="icon"
          className="text-white"
          aria-label={t('entrance.fullscreen')}
          onClick={() =>
            void is_window_fullscreen()
              .then((on) => set_window_fullscreen(!on))
              .catch(() => undefined)
          }
        >
          <Maximize className="size-4" aria-hidden />
        </Button>
        {kiosk && <HoldButton onHeld={() => void exit_kiosk()}>{t('entrance.exitKiosk')}</HoldButton>}
      </header>
      <main className="flex flex-1 flex-col items-center gap-6 p-4 text-center">
        <h1 className="text-4xl font-bold">{t('entrance.title')}</h1>
        <p className="text-lg text-white/80">{t('entrance.hint')}</p>
        <div className="w-full max-w-xl">{camera({ onCode: (text) => void on_code(text), busy, facingMode: facing })}</div>
        <div aria-live="polite" className="w-full max-w-xl">
          {result && <CheckinResultCard result={result} className="text-start" />}
          {failed && <p className="rounded-xl border border-danger/60 bg-danger/20 p-4 text-lg font-semibold">{t('common.error')}</p>}
        </div>
        {!seen && (
          <div className="flex flex-col gap-1 text-lg text-white/80">
            {FIXED_LINES.map((line) => (
              <p key={line.lang} lang={line.lang} dir={line.dir}>
                {line.text}
              </p>
            ))}
          </div>
        )}
      </main>
    </div>
  );
}
