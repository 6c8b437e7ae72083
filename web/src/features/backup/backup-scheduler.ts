import { useEffect } from 'react';
import { is_desktop } from '@/lib/desktop/shell';
import { online_state } from '@/lib/online';
import { last_backup_record, run_folder_backup, type BackupGym } from './folder-backup';

/** A backup is due once the last one is this old (ms). */
export const BACKUP_DUE_MS = 72_000_000;
export const CHECK_EVERY_MS = 3_600_000;
const FIRST_CHECK_MIN_MS = 120_000;
const FIRST_CHECK_MAX_MS = 900_000;

export function backup_due(gymId: string | number, now = Date.now()): boolean {
  const record = last_backup_record(gymId);
  return !record || now - record.at > BACKUP_DUE_MS;
}

function page_online(): boolean {
  return online_state.get().online && (typeof navigator === 'undefined' || navigator.onLine !== false);
}

/**
 * Checks every hour whether the gym's daily backup is due and runs it when
 * the page is online; failures wait for the next check. The first check
 * comes 2 to 15 minutes after opening the gym when a backup is due (so that
 * the windows of several PCs do not all start at once), else after an hour.
 * Returns the stop.
 */
export function backup_scheduler(gym: BackupGym, enabled: boolean): () => void {
  if (!is_desktop || !enabled) return () => {};
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const check = () => {
    if (stopped) return;
    if (backup_due(gym.id) && page_online()) void run_folder_backup(gym).catch(() => undefined);
    timer = setTimeout(check, CHECK_EVERY_MS);
  };
  const first = backup_due(gym.id) ? FIRST_CHECK_MIN_MS + Math.random() * (FIRST_CHECK_MAX_MS - FIRST_CHECK_MIN_MS) : CHECK_EVERY_MS;
  timer = setTimeout(check, first);
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

/** Keeps the open gym's folder backup up to date while the gym is open (shell only). */
export function use_backup_scheduler(gym: BackupGym | null | undefined, enabled: boolean): void {
  const id = gym ? String(gym.id) : null;
  const name = gym?.name ?? '';
  const code = gym?.code ?? '';
  useEffect(() => {
    if (id === null) return;
    return backup_scheduler({ id, name, code }, enabled);
  }, [id, name, code, enabled]);
}
