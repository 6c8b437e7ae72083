import { toast } from 'sonner';
import { is_desktop, is_main_window, shell_invoke } from '@/lib/desktop/shell';
import {
  c3_panels,
  OPEN_TROUBLESHOOT_EVENT,
  panel_key,
  problem_state,
  relay_commands,
  relay_settings,
  remember_relay_addresses,
  remembered_relay_addresses,
  type C3PanelStatus,
  type ProblemState,
  type RelayStatus,
} from '@/lib/gates';
import i18n from '@/lib/i18n';
import type { Store } from '@/lib/store';

/**
 * Tells the desk when a door device stopped working: a watched C3 panel
 * offline at two runs in a row, the relay down or this PC's address changed
 * under the terminals, this PC's own gym server failed.
 */

const MINUTE_MS = 60_000;
const MONITOR_FIRST_MS = 45_000;
const MONITOR_EVERY_MS = 60_000;
const ALERT_EVERY_MS = 10 * MINUTE_MS;
const ALERT_TOAST_MS = 30_000;
const TERMINAL_RECENT_MS = 10 * MINUTE_MS;

export type ProblemMonitorDeps = {
  /** True when this PC serves the gym and its server failed. */
  server_failed(): boolean;
  state?: Store<ProblemState>;
};

export function create_problem_monitor({ server_failed, state = problem_state }: ProblemMonitorDeps) {
  let offline_panels = new Set<string>();
  let last_alert = Number.NEGATIVE_INFINITY;
  let timers: ReturnType<typeof setTimeout>[] = [];

  async function relay_problems(): Promise<string[]> {
    if (!relay_settings.get()) return [];
    let status: RelayStatus;
    try {
      status = await relay_commands.status();
    } catch {
      return [];
    }
    if (!status.running) return ['relay'];
    const now = Date.now();
    const seen_lately = (status.terminals ?? []).some((terminal) => now - Number(terminal.last_seen) <= TERMINAL_RECENT_MS);
    const addresses = Array.isArray(status.addresses) ? status.addresses : [];
    if (seen_lately) {
      if (addresses.length > 0) remember_relay_addresses(addresses);
      return [];
    }
    const remembered = remembered_relay_addresses();
    return remembered.length > 0 && !remembered.some((address) => addresses.includes(address)) ? ['pc-address'] : [];
  }

  /** One run of the monitor: the current problems, and an alert when one is new. */
  async function check(): Promise<string[]> {
    const problems: string[] = [];
    if (server_failed()) problems.push('server');

    let statuses: C3PanelStatus[] = [];
    try {
      const answer = await shell_invoke<C3PanelStatus[]>('c3_status');
      statuses = Array.isArray(answer) ? answer : [];
    } catch {
      statuses = [];
    }
    const watched = new Set(c3_panels().map((panel) => panel_key(panel)));
    const offline_now = new Set(statuses.filter((s) => watched.has(s.panel) && !s.online).map((s) => s.panel));
    for (const panel of offline_now) if (offline_panels.has(panel)) problems.push(`panel:${panel}`);
    offline_panels = offline_now;

    problems.push(...(await relay_problems()));

    const before = new Set(state.get().problems);
    state.set({ problems });
    const now = Date.now();
    if (problems.some((code) => !before.has(code)) && now - last_alert > ALERT_EVERY_MS) {
      last_alert = now;
      toast.warning(i18n.t('troubleshoot.alert.title'), {
        description: i18n.t('troubleshoot.alert.body'),
        duration: ALERT_TOAST_MS,
        action: { label: i18n.t('troubleshoot.open'), onClick: () => window.dispatchEvent(new Event(OPEN_TROUBLESHOOT_EVENT)) },
      });
    }
    return problems;
  }

  return {
    check,
    /** Checks the door devices 45 s after start, then every minute (window "main" of the desktop program only). */
    start(): void {
      if (!is_desktop || !is_main_window || timers.length > 0) return;
      const run = () => void check().catch(() => undefined);
      timers.push(
        setTimeout(() => {
          run();
          timers.push(setInterval(run, MONITOR_EVERY_MS));
        }, MONITOR_FIRST_MS),
      );
    },
    stop(): void {
      for (const timer of timers) {
        clearTimeout(timer);
        clearInterval(timer);
      }
      timers = [];
    },
  };
}
