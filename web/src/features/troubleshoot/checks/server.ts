import { gym_pc_settings, health_probe, host_error_text, host_state_store, probe_server, start_host, stop_host, type HostStatus } from '@/lib/gym-server';
import { shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import { LOCAL_ORIGIN } from '@/lib/server-origin';
import type { CheckAction, CheckResult, RunContext } from '../types';
import { environment } from './environment';
import { internet_or_offline } from './pc';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

const HEALTH_TIMEOUT_MS = 8_000;
const SERVE_WAIT_MS = 90_000;
const SERVE_POLL_MS = 300;

async function read_status(): Promise<HostStatus> {
  try {
    const status = await shell_invoke<HostStatus>('host_status');
    if (status && typeof status === 'object') return { ...host_state_store.get().status, ...status };
  } catch {
    // The last status the host sent is the best left.
  }
  return host_state_store.get().status;
}

/** Whether this PC's gateway answers its health request. */
async function local_health(): Promise<boolean> {
  try {
    const answer = await fetch(`${LOCAL_ORIGIN}/api/health`, { cache: 'no-store', signal: AbortSignal.timeout(HEALTH_TIMEOUT_MS) });
    return answer.ok;
  } catch {
    return false;
  }
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Stops and starts this PC's server, then waits until it serves (90 s at
 * most, giving up as soon as it reports an error). Fails with the text of
 * the host's error code, "server_failed" when it has none.
 */
export async function restart_server(): Promise<void> {
  try {
    await stop_host();
  } catch {
    // Not running, or already stopping: the start below decides.
  }
  await start_host();
  const deadline = Date.now() + SERVE_WAIT_MS;
  let status = host_state_store.get().status;
  for (;;) {
    if (status.serving) return;
    if (status.phase === 'error' || Date.now() >= deadline) break;
    await wait(SERVE_POLL_MS);
    status = await read_status();
  }
  throw new Error(host_error_text(status.error || 'server_failed'));
}

/** The gym server: the one this page talks to, or this PC's own and its internet address. */
export async function server_checks(context: RunContext): Promise<CheckResult[]> {
  const base = environment.server_base();
  const serves_here = base === LOCAL_ORIGIN || gym_pc_settings.get().on;
  if (!serves_here) return [await remote_result(base)];

  const title = t('troubleshoot.server.title');
  let available = false;
  try {
    available = Boolean(await shell_invoke<boolean>('host_available'));
  } catch {
    available = false;
  }
  if (!available) {
    return [{ id: 'server', level: 'problem', title, message: i18n.t('gymServer.error.runtime_missing'), steps: [t('troubleshoot.server.stepReinstall')] }];
  }

  const [status, healthy] = await Promise.all([read_status(), local_health()]);
  const restart: CheckAction[] = context.signed_in ? [{ label: t('troubleshoot.server.restart'), repair: true, run: restart_server }] : [];
  const results: CheckResult[] = [];
  if (healthy) results.push({ id: 'server', level: 'ok', title, message: t('troubleshoot.server.runningHere') });
  else if (status.phase === 'preparing' || status.phase === 'starting') results.push({ id: 'server', level: 'info', title, message: t('troubleshoot.server.starting') });
  else if (status.phase === 'off') {
    results.push({
      id: 'server',
      level: 'problem',
      title,
      message: t('troubleshoot.server.off'),
      actions: [{ label: t('troubleshoot.server.start'), repair: true, run: restart_server }],
    });
  } else {
    results.push({
      id: 'server',
      level: 'problem',
      title,
      message: status.error ? host_error_text(status.error) : t('troubleshoot.server.noAnswer'),
      steps: [t(status.error === 'port_busy' ? 'troubleshoot.server.stepPortBusy' : 'troubleshoot.server.stepRestartPc')],
      actions: restart,
      detail: status.detail ?? undefined,
    });
  }

  if (healthy || status.serving) {
    const tunnel = await tunnel_result(context, status, restart);
    if (tunnel) results.push(tunnel);
  }
  return results;
}

async function remote_result(base: string): Promise<CheckResult> {
  const title = t('troubleshoot.server.title');
  try {
    const info = await probe_server(base);
    if (!info || info.app !== 'tarvo') throw new Error('not a Tarvo server');
    return { id: 'server', level: 'ok', title, message: t('troubleshoot.server.connected', { name: info.gym?.name || base }) };
  } catch (error) {
    const detail = error_text(error);
    if (base === environment.hosted_base()) {
      return {
        id: 'server',
        level: 'problem',
        title,
        message: t('troubleshoot.server.hostedDown', { url: base }),
        steps: [t('troubleshoot.internet.stepRouter')],
        detail,
      };
    }
    return {
      id: 'server',
      level: 'problem',
      title,
      message: t('troubleshoot.server.mainPcDown', { url: base }),
      steps: [t('troubleshoot.server.stepMainPcOn'), t('troubleshoot.server.stepMainPcApp'), t('troubleshoot.server.stepMainPcInternet')],
      detail,
    };
  }
}

async function tunnel_result(context: RunContext, status: HostStatus, restart: CheckAction[]): Promise<CheckResult | null> {
  const title = t('troubleshoot.tunnel.title');
  const online = (await internet_or_offline(context)).online;
  if (status.publicUrl) {
    const url = status.publicUrl;
    try {
      const ms = await health_probe(url);
      return { id: 'tunnel', level: 'ok', title, message: t('troubleshoot.tunnel.ok', { url, ms }) };
    } catch (error) {
      return {
        id: 'tunnel',
        level: 'problem',
        title,
        message: t(online ? 'troubleshoot.tunnel.unreachable' : 'troubleshoot.tunnel.noInternet', { url }),
        actions: online ? restart : [],
        detail: error_text(error),
      };
    }
  }
  if (status.error) {
    return {
      id: 'tunnel',
      level: 'problem',
      title,
      message: host_error_text(status.error),
      steps: online ? [] : [t('troubleshoot.tunnel.noInternet')],
      actions: restart,
      detail: status.detail ?? undefined,
    };
  }
  if (status.phase === 'starting') return { id: 'tunnel', level: 'info', title, message: t('troubleshoot.tunnel.connecting') };
  return null;
}
