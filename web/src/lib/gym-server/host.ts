import i18n, { current_language, load_language, one_of } from '@/lib/i18n';
import { secret_store } from '@/lib/desktop/secrets';
import { is_desktop, is_main_window, shell_invoke, shell_listen } from '@/lib/desktop/shell';
import { autostart } from '@/lib/desktop/updates';
import { is_local_server } from '@/lib/server-origin';
import { create_store } from '@/lib/store';
import { retry_move_mark } from './move';
import { gym_pc_settings, TUNNEL_SECRET } from './settings';

export type HostPhase = 'off' | 'preparing' | 'starting' | 'online' | 'error';

/** The host's error codes that have a text of their own. */
const HOST_ERRORS = [
  'runtime_missing',
  'prepare_failed',
  'migrate_failed',
  'port_busy',
  'server_failed',
  'cloudflared_missing',
  'tunnel_failed',
  'tunnel_exited',
] as const;

/** The text of one of the host's error codes, the code itself when it has none. */
export function host_error_text(code: string): string {
  const known = one_of(HOST_ERRORS, code);
  return known ? i18n.t(`gymServer.error.${known}`) : code;
}

/** The native host's status, as host_status answers and "host-status" carries it. */
export type HostStatus = {
  phase: HostPhase;
  serving: boolean;
  localUrl: string | null;
  publicUrl: string | null;
  mode: 'quick' | 'named' | null;
  error: string | null;
  detail: string | null;
};

export const INITIAL_STATUS: HostStatus = {
  phase: 'off',
  serving: false,
  localUrl: null,
  publicUrl: null,
  mode: null,
  error: null,
  detail: null,
};

/** Whether the server package is installed (null until the window "main" asked) and the host's status. */
export const host_state_store = create_store<{ available: boolean | null; status: HostStatus }>({
  available: null,
  status: INITIAL_STATUS,
});

function store_status(status: unknown): void {
  if (status && typeof status === 'object') host_state_store.set({ status: { ...INITIAL_STATUS, ...(status as Partial<HostStatus>) } });
}

export type TrayLabels = { open: string; troubleshoot: string; quit: string; tooltip: string };

/** Gives the tray menu its texts; failures are ignored. */
export async function send_tray_labels(labels: TrayLabels): Promise<void> {
  if (!is_desktop) return;
  try {
    await shell_invoke('tray_labels', { labels });
  } catch {
    // The tray keeps its previous texts.
  }
}

function current_tray_labels(): TrayLabels {
  return {
    open: i18n.t('gymServer.tray.open'),
    troubleshoot: i18n.t('troubleshoot.title'),
    quit: i18n.t('gymServer.tray.quit'),
    tooltip: i18n.t('gymServer.tray.tooltip'),
  };
}

/** Starts this PC's gym server, with the permanent tunnel when its host name and token are both kept. */
export async function start_host(): Promise<HostStatus> {
  const hostname = gym_pc_settings.get().hostname;
  let token: string | null = null;
  if (hostname) {
    try {
      token = (await secret_store.get(TUNNEL_SECRET)) || null;
    } catch {
      token = null;
    }
  }
  const status = await shell_invoke<HostStatus>('host_start', {
    tunnel: hostname && token ? { hostname, token } : null,
    share: true,
  });
  store_status(status);
  return host_state_store.get().status;
}

export async function stop_host(): Promise<HostStatus> {
  store_status(await shell_invoke<HostStatus>('host_stop'));
  return host_state_store.get().status;
}

/** Switches start with the computer on for a PC that serves the gym; never in a test build. */
export async function enable_autostart(): Promise<void> {
  try {
    const identifier = await shell_invoke<string>('plugin:app|identifier');
    if (typeof identifier === 'string' && identifier.endsWith('.test')) return;
    if (!(await autostart.isEnabled())) await autostart.set(true);
  } catch {
    // Start with the computer stays as it was.
  }
}

let language_listener: (() => void) | null = null;

/**
 * The gym-PC role at boot, in the window "main": tray labels (again on every
 * language change), the host status from "host-status", whether the server
 * package is installed, a start when this PC should serve, and start with
 * Windows when this PC is the gym's own server. Every native call is guarded:
 * a missing package or a failed start leaves the page usable.
 */
export async function start_gym_pc_server(local = is_local_server): Promise<void> {
  if (!is_desktop || !is_main_window) return;

  // The tray's texts once the page's language has them (the page may still be
  // loading them); the start below does not wait for them.
  const labels_sent = load_language(current_language())
    .catch(() => undefined)
    .then(() => send_tray_labels(current_tray_labels()));
  if (!language_listener) {
    language_listener = () => void send_tray_labels(current_tray_labels());
    i18n.on('languageChanged', language_listener);
  }

  try {
    await shell_listen<HostStatus>('host-status', store_status);
  } catch {
    // No live status; the page still has what the commands answer.
  }

  let available = false;
  try {
    available = Boolean(await shell_invoke<boolean>('host_available'));
  } catch {
    available = false;
  }
  let status: unknown = INITIAL_STATUS;
  try {
    status = await shell_invoke<HostStatus>('host_status');
  } catch {
    status = INITIAL_STATUS;
  }
  host_state_store.set({ available });
  store_status(status);

  if (available) {
    await retry_move_mark();
    if (gym_pc_settings.get().on || local) {
      try {
        await start_host();
      } catch {
        // The card shows the host's own error; the page goes on.
      }
    }
    if (local) await enable_autostart();
  }
  await labels_sent;
}

const LOOK_AGAIN_MS = 300;

/**
 * Waits until this PC's own server serves: true as soon as it does, false as
 * soon as the host reports an error or when the time is up. Starts the host
 * first when it is not serving.
 */
export async function wait_for_local_server(timeout_ms = 90_000): Promise<boolean> {
  if (!is_desktop || !is_main_window) return true;
  const deadline = Date.now() + timeout_ms;
  if (!host_state_store.get().status.serving) {
    gym_pc_settings.set({ on: true });
    try {
      await start_host();
    } catch {
      // The waiting below sees the error phase or runs out.
    }
  }
  for (;;) {
    const { status } = host_state_store.get();
    if (status.serving) return true;
    if (status.phase === 'error') return false;
    const left = deadline - Date.now();
    if (left <= 0) return false;
    await new Promise((resolve) => setTimeout(resolve, Math.min(LOOK_AGAIN_MS, left)));
  }
}
