import { gate_list, relay_settings, type Gate } from '@/lib/gates';
import { host_state_store } from '@/lib/gym-server';
import { receipt_settings } from '@/lib/receipts';
import { DESKTOP_VERSION } from '@/lib/api/client';
import { shell_invoke } from '@/lib/desktop/shell';
import { app_locale } from '@/lib/format';
import { environment } from './checks/environment';
import type { SystemSnapshot } from '@/lib/diag';
import type { CheckLevel, CheckResult } from './types';

/**
 * The support report: what every check found and how this PC is set up,
 * without the secrets (gate passwords, C3 comm keys, credentials inside
 * forwarding addresses).
 */

const MASK = '***';
const SECRET_NAME = /pass|pwd|key|token|secret/i;

/** An address with its user and password, and its secret-looking query values, replaced by "***". */
export function mask_url(text: string): string {
  return String(text)
    .replace(/^(\s*[a-z][a-z0-9+.-]*:\/\/)[^/?#@\s]*@/i, `$1${MASK}@`)
    .replace(/([?&;])([^=&;#]*)=([^&;#]*)/g, (whole, separator: string, name: string) => (SECRET_NAME.test(safe_decode(name)) ? `${separator}${name}=${MASK}` : whole));
}

function safe_decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

const URL_FIELDS = ['openPath', 'exitPath', 'forwardIn', 'forwardOut'] as const;

/** A gate as the report shows it: the driver's password (and C3 comm key) hidden, its addresses masked. */
export function masked_gate(gate: Gate): Gate {
  const driver: Record<string, unknown> = { ...gate.driver };
  if ('password' in driver) driver.password = MASK;
  for (const field of URL_FIELDS) if (typeof driver[field] === 'string') driver[field] = mask_url(driver[field] as string);
  return { ...gate, driver: driver as Gate['driver'] };
}

export function masked_gates(all: Record<string, Gate[]>): Record<string, Gate[]> {
  return Object.fromEntries(Object.entries(all).map(([gymId, gates]) => [gymId, gates.map(masked_gate)]));
}

const LEVEL_WORD: Record<CheckLevel, string> = { ok: 'OK', info: 'INFO', warn: 'WARNING', problem: 'PROBLEM' };

export type ReportGroup = { title: string; results: CheckResult[] };

export type ReportInput = { groups: ReportGroup[]; snapshot: SystemSnapshot | null; now?: Date };

/** The report's text, lines joined by CR LF. */
export function report_text({ groups, snapshot, now = new Date() }: ReportInput): string {
  const base = environment.server_base();
  const lines: string[] = [
    'Tarvo troubleshooting report',
    `Date: ${now.toLocaleString(app_locale(), { dateStyle: 'full', timeStyle: 'long' })}`,
    `Tarvo Desktop: ${DESKTOP_VERSION}`,
    `Server: ${base || '-'}`,
    `Windows: ${typeof navigator !== 'undefined' ? navigator.userAgent : ''}`,
    '',
  ];
  for (const group of groups) {
    if (group.results.length === 0) continue;
    lines.push(`== ${group.title} ==`);
    for (const result of group.results) {
      lines.push(`[${LEVEL_WORD[result.level]}] ${result.title}: ${result.message}`);
      for (const step of result.steps ?? []) lines.push(`    - ${step}`);
      if (result.detail) lines.push(`    detail: ${result.detail}`);
    }
    lines.push('');
  }
  const { phase, error, detail, mode, publicUrl } = host_state_store.get().status;
  const { footer: _footer, ...receipt } = receipt_settings.get();
  lines.push(
    '== Setup ==',
    `Gates: ${JSON.stringify(masked_gates(gate_list.all()))}`,
    `Fingerprint connection: ${JSON.stringify(relay_settings.get())}`,
    `Gym server: ${JSON.stringify({ phase, error, detail, mode, publicUrl })}`,
    `Receipt printer: ${JSON.stringify(receipt)}`,
    `This PC: ${JSON.stringify(snapshot)}`,
  );
  return lines.join('\r\n');
}

/** "tarvo-report-2026-12-16-0930.txt", in this PC's time. */
export function report_file_name(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `tarvo-report-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}-${pad(now.getHours())}${pad(now.getMinutes())}.txt`;
}

export const SUPPORT_FOLDER = 'Support';

/** Writes the report as UTF-16 under "Support" and opens the folder; answers the saved path. */
export async function save_report(text: string, now: Date = new Date()): Promise<string> {
  const path = await shell_invoke<string>('backup_write', { folder: SUPPORT_FOLDER, name: report_file_name(now), contents: text, utf16: true });
  try {
    await shell_invoke('backup_reveal', { folder: SUPPORT_FOLDER });
  } catch {
    // The file is saved; the folder just did not open.
  }
  return String(path);
}
