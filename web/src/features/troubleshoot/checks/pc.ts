import { DESKTOP_VERSION } from '@/lib/api/client';
import { autostart, find_update, install_update } from '@/lib/desktop/updates';
import { error_text } from '@/lib/errors';
import { format_number } from '@/lib/format';
import i18n from '@/lib/i18n';
import { LOCAL_ORIGIN } from '@/lib/server-origin';
import { open_settings, type InternetCheck } from '@/lib/diag';
import type { CheckResult, RunContext } from '../types';
import { environment } from './environment';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

const GB = 1_073_741_824;
const MINUTE_MS = 60_000;
/** A clock this many minutes off breaks the sign-in and the terminals' times. */
const CLOCK_LIMIT_MINUTES = 3;

/** The internet check; a failing command reads as offline with its error. */
export async function internet_or_offline(context: RunContext): Promise<InternetCheck> {
  try {
    return await context.internet();
  } catch (error) {
    return { online: false, dns: false, ms: null, server_time: null, error: error_text(error) };
  }
}

function internet_result(internet: InternetCheck): CheckResult {
  const base = { id: 'internet', title: t('troubleshoot.internet.title') };
  const network = open_settings('network-status');
  if (internet.online && internet.dns) return { ...base, level: 'ok', message: t('troubleshoot.internet.ok', { ms: internet.ms ?? '' }) };
  if (internet.online) {
    return {
      ...base,
      level: 'problem',
      message: t('troubleshoot.internet.dns'),
      steps: [t('troubleshoot.internet.stepRestart')],
      actions: [network],
      detail: internet.error ?? undefined,
    };
  }
  return {
    ...base,
    level: 'problem',
    message: t('troubleshoot.internet.offline'),
    steps: [t('troubleshoot.internet.stepRouter'), t('troubleshoot.internet.stepCable'), t('troubleshoot.internet.stepRestart')],
    actions: [network],
    detail: internet.error ?? undefined,
  };
}

/** How far this PC's clock is from the internet's time, in whole minutes (positive: ahead). */
export function clock_minutes(now: number, server_time: number): number {
  return Math.round((now - server_time) / MINUTE_MS);
}

function clock_result(now: number, server_time: number): CheckResult {
  const minutes = clock_minutes(now, server_time);
  const base = { id: 'clock', title: t('troubleshoot.clock.title') };
  if (Math.abs(minutes) < CLOCK_LIMIT_MINUTES) return { ...base, level: 'ok', message: t('troubleshoot.clock.ok') };
  return {
    ...base,
    level: 'problem',
    message: t(minutes > 0 ? 'troubleshoot.clock.ahead' : 'troubleshoot.clock.behind', { count: Math.abs(minutes) }),
    steps: [t('troubleshoot.clock.step')],
    actions: [open_settings('dateandtime')],
  };
}

/** Free space in GB with one decimal. */
export function free_gb(bytes: number): number {
  return Math.round((bytes / GB) * 10) / 10;
}

function disk_result(free: number, drive: string): CheckResult {
  const gb = free_gb(free);
  const values = { free: format_number(gb, { minimumFractionDigits: 1, maximumFractionDigits: 1 }), drive };
  const base = { id: 'disk', title: t('troubleshoot.disk.title') };
  if (gb < 1) return { ...base, level: 'problem', message: t('troubleshoot.disk.full', values), steps: [t('troubleshoot.disk.step')] };
  if (gb < 5) return { ...base, level: 'warn', message: t('troubleshoot.disk.low', values), steps: [t('troubleshoot.disk.step')] };
  return { ...base, level: 'ok', message: t('troubleshoot.disk.ok', values) };
}

async function update_result(): Promise<CheckResult> {
  const base = { id: 'update', title: t('troubleshoot.update.title') };
  try {
    const update = await find_update();
    if (!update) return { ...base, level: 'ok', message: t('troubleshoot.update.latest', { current: DESKTOP_VERSION }) };
    return {
      ...base,
      level: 'warn',
      message: t('troubleshoot.update.available', { version: update.version, current: DESKTOP_VERSION }),
      actions: [{ label: t('troubleshoot.update.install'), run: () => install_update() }],
    };
  } catch (error) {
    return { ...base, level: 'info', message: t('troubleshoot.update.unknown'), detail: error_text(error) };
  }
}

async function startup_result(): Promise<CheckResult> {
  let on = true;
  try {
    on = Boolean(await autostart.isEnabled());
  } catch {
    on = true;
  }
  const base = { id: 'startup', title: t('troubleshoot.startup.title') };
  if (on) return { ...base, level: 'ok', message: t('troubleshoot.startup.ok') };
  return {
    ...base,
    level: 'warn',
    message: t('troubleshoot.startup.off'),
    actions: [{ label: t('troubleshoot.startup.turnOn'), repair: true, run: () => autostart.set(true) }],
  };
}

/** This PC: internet, clock, disk, program version and start with the computer. */
export async function pc_checks(context: RunContext): Promise<CheckResult[]> {
  const results: CheckResult[] = [];
  const internet = await internet_or_offline(context);
  results.push(internet_result(internet));
  if (typeof internet.server_time === 'number' && internet.server_time > 0) results.push(clock_result(context.now(), internet.server_time));

  try {
    const snapshot = await context.system();
    const free = Number(snapshot?.disk?.free);
    if (snapshot?.disk && Number.isFinite(free)) results.push(disk_result(free, String(snapshot.disk.drive ?? '')));
  } catch (error) {
    results.push({ id: 'system', level: 'info', title: t('troubleshoot.system.title'), message: t('troubleshoot.system.failed'), detail: error_text(error) });
  }

  if (internet.online) results.push(await update_result());
  if (environment.server_base() === LOCAL_ORIGIN) results.push(await startup_result());
  return results;
}
