import { Maximize, Minimize, Volume2, VolumeX } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button } from '@/components/ui';
import { use_gates } from '@/lib/gates';
import { class_join } from '@/lib/class-join';
import { format_date, format_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { DoorFilter } from '../door-filter';
import { use_live_board, use_now, use_wake_lock } from '../hooks';
import { live_settings, type LiveLayout, type ScreenRef } from '../settings';
import { CodePad } from './code-pad';
import { EarlierList, HeroCard, WaitingPanel, type OpenMember } from './live-parts';

type LiveBoardProps = {
  screen: ScreenRef;
  filter: DoorFilter | null;
  fullscreen: boolean;
  onFullscreen(): void;
  /** Screen windows in full screen: the controls fade while nobody touches the PC. */
  controlsHidden?: boolean;
  /** Before the switches: the main page's buttons, or a screen's door chooser. */
  controls?: ReactNode;
  openMember: OpenMember;
  /** The main page's code pad. */
  codePad?: boolean;
  /** The main page's face check-in panel, given this screen's sound and a way to reload the live list. */
  facePanel?: (board: FaceSlot) => ReactNode;
  /** Face check-in runs on this screen: the waiting panel lists it. */
  faceRunning?: boolean;
};

export type FaceSlot = { sound: boolean; reload(): void };

/** A live screen: header, the newest arrival large (or the waiting panel) and the earlier ones. */
export function LiveBoard({
  screen,
  filter,
  fullscreen,
  onFullscreen,
  controlsHidden = false,
  controls,
  openMember,
  codePad = false,
  facePanel,
  faceRunning = false,
}: LiveBoardProps) {
  const { t } = useTranslation();
  const { gymId, gym, currency } = useGym();
  const gates = use_gates(gymId);
  const [sound, set_sound] = useState(() => live_settings.sound(screen));
  const [layout, set_layout] = useState<LiveLayout>(() => live_settings.layout(screen));
  const board = use_live_board(gymId, { filter, gates, sound });
  const now = use_now();
  use_wake_lock();

  const toggle_sound = () => {
    live_settings.set_sound(screen, !sound);
    set_sound(!sound);
  };
  const choose_layout = (next: LiveLayout) => {
    live_settings.set_layout(screen, next);
    set_layout(next);
  };
  const earlier = board.hero ? board.events.slice(1) : board.events;
  const sound_tip = screen === null ? t(sound ? 'live.soundOnTip' : 'live.soundOffTip') : undefined;

  return (
    <div className="flex min-h-full flex-col gap-4 bg-bg p-4">
      <header className="flex flex-wrap items-center gap-3">
        <div className="me-auto min-w-0">
          <h1 className="text-2xl font-bold text-fg">{t('live.title')}</h1>
          <p className="text-sm text-muted">
            {gym.name} · {format_date(now, { weekday: 'long', day: 'numeric', month: 'long' })}
          </p>
        </div>
        <Badge tone={board.failing ? 'warning' : 'success'} aria-live="polite">
          {t(board.failing ? 'live.reconnecting' : 'live.liveBadge')}
        </Badge>
        <span className="text-2xl font-bold tabular-nums text-fg">{format_time(now)}</span>
        <span className="text-sm text-muted">
          {t('overview.checkinsToday')} · {board.total}
        </span>
        <div
          className={class_join('flex flex-wrap items-center gap-2 transition-opacity duration-500', controlsHidden && 'pointer-events-none opacity-0')}
          aria-hidden={controlsHidden || undefined}
        >
          {controls}
          <div role="group" aria-label={t('live.layoutLabel')} className="flex rounded-lg border border-line">
            {(['standard', 'expiry'] as const).map((option) => (
              <Button key={option} size="sm" variant={layout === option ? 'secondary' : 'ghost'} aria-pressed={layout === option} onClick={() => choose_layout(option)}>
                {t(option === 'standard' ? 'live.layoutStandard' : 'live.layoutExpiry')}
              </Button>
            ))}
          </div>
          <Button variant="outline" size="sm" aria-pressed={sound} title={sound_tip} onClick={toggle_sound}>
            {sound ? <Volume2 className="size-4" aria-hidden /> : <VolumeX className="size-4" aria-hidden />}
            {t(sound ? 'live.soundOn' : 'live.soundOff')}
          </Button>
          <Button variant="outline" size="icon" aria-label={t(fullscreen ? 'live.exitFullscreen' : 'entrance.fullscreen')} onClick={onFullscreen}>
            {fullscreen ? <Minimize className="size-4" aria-hidden /> : <Maximize className="size-4" aria-hidden />}
          </Button>
        </div>
      </header>
      <div className="grid flex-1 gap-4 lg:grid-cols-[2fr_1fr]">
        <div className="flex flex-col gap-4">
          {board.hero ? (
            <HeroCard event={board.hero} left={board.heroLeft} layout={layout} currency={currency} openMember={openMember} />
          ) : (
            <WaitingPanel anyEvent={board.events.length > 0} layout={layout} face={faceRunning} />
          )}
          {facePanel?.({ sound, reload: board.reload })}
          {codePad && <CodePad gymId={gymId} sound={sound} onGranted={board.reload} />}
        </div>
        <EarlierList events={earlier} currency={currency} openMember={openMember} />
      </div>
    </div>
  );
}
