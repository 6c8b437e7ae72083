import { useCallback, useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, useParams, useSearchParams } from 'react-router';
import { use_gates } from '@/lib/gates';
import { is_desktop } from '@/lib/desktop/shell';
import { forget_live_screen_on_close, save_live_screen_display } from '@/lib/desktop/windows';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { use_door_filter } from '../door-filter';
import { DoorChooser } from './door-chooser';
import { use_element_fullscreen, use_idle, use_window_fullscreen } from './fullscreen';
import { LiveBoard } from './live-board';

function Screen({ n }: { n: number }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const [params] = useSearchParams();
  const gates = use_gates(gymId);
  const [filter, set_filter] = use_door_filter(gymId, n);
  const container = useRef<HTMLDivElement>(null);
  const saved = useCallback((on: boolean) => void save_live_screen_display(gymId, n, on).catch(() => undefined), [gymId, n]);
  const [window_full, set_window_full] = use_window_fullscreen(saved);
  const [element_full, toggle_element] = use_element_fullscreen(container);
  const fullscreen = is_desktop ? window_full : element_full;
  const idle = use_idle(fullscreen);
  const wants_full = params.get('full') === '1';

  useEffect(() => {
    const title = document.title;
    document.title = `Tarvo · ${t('live.screenName', { n })}`;
    return () => {
      document.title = title;
    };
  }, [t, n]);

  useEffect(() => {
    if (!is_desktop) return;
    let stop: (() => void) | null = null;
    let gone = false;
    forget_live_screen_on_close(gymId, n)
      .then((unlisten) => (gone ? unlisten() : (stop = unlisten)))
      .catch(() => undefined);
    return () => {
      gone = true;
      stop?.();
    };
  }, [gymId, n]);

  useEffect(() => {
    if (is_desktop && wants_full) void set_window_full(true);
  }, [wants_full, set_window_full]);

  return (
    <main ref={container} className={class_join('min-h-screen bg-bg', idle && 'cursor-none')}>
      <LiveBoard
        screen={n}
        filter={filter}
        fullscreen={fullscreen}
        onFullscreen={() => (is_desktop ? void set_window_full() : toggle_element())}
        controlsHidden={idle}
        controls={<DoorChooser gymId={gymId} n={n} gates={gates} filter={filter} onChange={set_filter} />}
        openMember={null}
      />
    </main>
  );
}

/** A live screen in its own window, for a display at the doors. */
export default function LiveScreenWindow() {
  const { screen } = useParams();
  const { gymId } = useGym();
  const n = Number(screen);
  if (!Number.isInteger(n) || n < 1) return <Navigate to={`/g/${gymId}`} replace />;
  return <Screen key={n} n={n} />;
}
