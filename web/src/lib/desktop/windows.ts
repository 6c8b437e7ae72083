import { is_desktop, is_main_window, shell_invoke, shell_listen } from './shell';
import { live_address, live_label } from './window-names';

/**
 * The page's own windows: one entrance display per gym and numbered live
 * screens. Window operations report nothing: a failed creation leaves no
 * window and no message.
 */
const WINDOW_WIDTH = 1280;
const WINDOW_HEIGHT = 800;
const DISPLAY_OFFSET = 40;

export type LiveScreenRecord = { gymId: string; n: number; display: string | null };
export type Display = { name: string; width: number; height: number; primary: boolean };

type Monitor = {
  name: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor: number;
};

const LIVE_SCREENS_KEY = 'corvel.desktop.liveScreens';

function is_record(value: unknown): value is LiveScreenRecord {
  if (!value || typeof value !== 'object') return false;
  const r = value as Record<string, unknown>;
  return typeof r.gymId === 'string' && Number.isInteger(r.n) && (r.n as number) >= 1 && (r.display === null || typeof r.display === 'string');
}

/** The live screens that were open, reopened by the window "main" at the next start. */
export const live_screen_list = {
  list(): LiveScreenRecord[] {
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem(LIVE_SCREENS_KEY) ?? '[]');
      return Array.isArray(parsed) ? parsed.filter(is_record) : [];
    } catch {
      return [];
    }
  },
  write(records: LiveScreenRecord[]): void {
    try {
      localStorage.setItem(LIVE_SCREENS_KEY, JSON.stringify(records));
    } catch {
      // Storage unavailable.
    }
  },
  save(record: LiveScreenRecord): void {
    const others = live_screen_list.list().filter((r) => !(r.gymId === record.gymId && r.n === record.n));
    live_screen_list.write([...others, record]);
  },
  forget(gym_id: string, n: number): void {
    live_screen_list.write(live_screen_list.list().filter((r) => !(r.gymId === gym_id && r.n === n)));
  },
};

export { entrance_address, entrance_label, live_address, live_label } from './window-names';

async function window_labels(): Promise<string[]> {
  const labels = await shell_invoke<string[] | null>('plugin:window|get_all_windows');
  return Array.isArray(labels) ? labels : [];
}

function create_window(options: Record<string, unknown>): Promise<unknown> {
  return shell_invoke('plugin:webview|create_webview_window', {
    options: { width: WINDOW_WIDTH, height: WINDOW_HEIGHT, ...options },
  });
}

/** Focuses the window with this label when it exists, else opens it centred. */
export async function open_entrance_window(address: string, label: string, title: string): Promise<void> {
  try {
    if ((await window_labels()).includes(label)) {
      await shell_invoke('plugin:window|set_focus', { label });
      return;
    }
    await create_window({ label, url: address, title, center: true });
  } catch {
    // Nothing to report.
  }
}

/** Opens a live screen on the named display (40 px in from its corner, full screen), else centred; false when it failed. */
export async function create_live_window(gym_id: string, n: number, display: string | null, title: string): Promise<boolean> {
  try {
    const monitors = display ? ((await shell_invoke<Monitor[] | null>('plugin:window|available_monitors')) ?? []) : [];
    const monitor = display ? monitors.find((m) => m.name === display) : undefined;
    const label = live_label(gym_id, n);
    if (monitor) {
      const scale = monitor.scaleFactor || 1;
      await create_window({
        label,
        title,
        url: `${live_address(gym_id, n)}?full=1`,
        x: monitor.position.x / scale + DISPLAY_OFFSET,
        y: monitor.position.y / scale + DISPLAY_OFFSET,
      });
    } else {
      await create_window({ label, title, url: live_address(gym_id, n), center: true });
    }
    return true;
  } catch {
    return false;
  }
}

const browser_popups = new Map<string, Window>();

/** Opens the next free live screen of a gym: a window in the shell, a pop-up in a browser. */
export async function open_live_screen(gym_id: string, title_of: (n: number) => string, display: string | null): Promise<void> {
  if (!is_desktop) {
    let n = 1;
    for (;;) {
      const open = browser_popups.get(`${gym_id}-${n}`);
      if (!open || open.closed) break;
      n += 1;
    }
    const popup = window.open(live_address(gym_id, n), `corvel-live-${gym_id}-${n}`, 'popup,width=1280,height=800');
    if (popup) browser_popups.set(`${gym_id}-${n}`, popup);
    return;
  }
  let labels: string[];
  try {
    labels = await window_labels();
  } catch {
    return;
  }
  let n = 1;
  while (labels.includes(live_label(gym_id, n))) n += 1;
  if (await create_live_window(gym_id, n, display, title_of(n))) live_screen_list.save({ gymId: gym_id, n, display });
}

function restored_key(gym_id: string): string {
  return `corvel.desktop.screensRestored.${gym_id}`;
}

/** Reopens a gym's saved live screens, once per session of the window "main". */
export async function restore_live_screens(gym_id: string, title_of: (n: number) => string): Promise<void> {
  if (!is_desktop || !is_main_window) return;
  try {
    if (sessionStorage.getItem(restored_key(gym_id))) return;
    sessionStorage.setItem(restored_key(gym_id), '1');
  } catch {
    return;
  }
  try {
    const labels = await window_labels();
    for (const record of live_screen_list.list()) {
      if (record.gymId !== gym_id || labels.includes(live_label(gym_id, record.n))) continue;
      await create_live_window(gym_id, record.n, record.display, title_of(record.n));
    }
  } catch {
    // Restoring is best effort.
  }
}

/** In a live-screen window: forgets the screen's record when the user closes it. */
export function forget_live_screen_on_close(gym_id: string, n: number): Promise<() => void> {
  return shell_listen('tarvo://close-requested', () => live_screen_list.forget(gym_id, n));
}

export async function save_live_screen_display(gym_id: string, n: number, full_screen: boolean): Promise<void> {
  let display: string | null = null;
  if (full_screen && is_desktop) {
    try {
      display = (await shell_invoke<Monitor | null>('plugin:window|current_monitor'))?.name ?? null;
    } catch {
      display = null;
    }
  }
  live_screen_list.save({ gymId: gym_id, n, display });
}

/** The named displays; none in a browser. */
export async function list_displays(): Promise<Display[]> {
  if (!is_desktop) return [];
  const [monitors, primary] = await Promise.all([
    shell_invoke<Monitor[] | null>('plugin:window|available_monitors'),
    shell_invoke<Monitor | null>('plugin:window|primary_monitor').catch(() => null),
  ]);
  return (monitors ?? [])
    .filter((m): m is Monitor & { name: string } => Boolean(m.name))
    .map((m) => ({ name: m.name, width: m.size.width, height: m.size.height, primary: m.name === primary?.name }));
}

export async function set_window_fullscreen(on: boolean): Promise<void> {
  if (is_desktop) {
    await shell_invoke('plugin:window|set_fullscreen', { value: on });
    return;
  }
  if (on && !document.fullscreenElement) await document.documentElement.requestFullscreen();
  if (!on && document.fullscreenElement) await document.exitFullscreen();
}

export async function is_window_fullscreen(): Promise<boolean> {
  if (is_desktop) return Boolean(await shell_invoke<boolean>('plugin:window|is_fullscreen'));
  return Boolean(document.fullscreenElement);
}
