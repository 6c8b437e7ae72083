import { api } from '@/lib/api/client';
import { shell_invoke } from '@/lib/desktop/shell';
import { today_local } from '@/lib/format';
import i18n from '@/lib/i18n';
import { create_store } from '@/lib/store';

/**
 * A copy of each gym this PC manages, kept in a folder under the user's
 * Documents ("Tarvo Backups", placed by the shell) and readable without the
 * program: the server's backup as JSON, a dated daily copy (the newest 7
 * kept) and six spreadsheet files. Payments, visits and drop-ins are merged
 * across runs, since the server sends only the recent ones once a previous
 * file exists.
 */

export type BackupGym = { id: number | string; name: string; code: string };

type Row = Record<string, unknown> & { id?: unknown };

export type BackupData = Record<string, unknown> & {
  format: number;
  gym: Record<string, unknown> & { id: number | string };
  generated_at: string;
  members?: Row[];
  plans?: Row[];
  memberships?: Row[];
  payments?: Row[];
  visits?: Row[];
  drop_ins?: Row[];
  debts?: Row[];
};

export type BackupRecord = {
  /** ms since 1970. */
  at: number;
  /** The full path of `tarvo-data.json` as the shell wrote it. */
  path: string;
  counts: { members: number; payments: number; visits: number };
};

export const BACKUP_FILE = 'tarvo-data.json';
export const DAILY_COPIES_KEPT = 7;
/** The server's window is widened by a day so that late changes are not missed. */
const SINCE_MARGIN_MS = 86_400_000;
const DOWNLOAD_TIMEOUT_MS = 600_000;
const DAILY_COPY = /^copy-\d{4}-\d{2}-\d{2}\.json$/;

const record_key = (gymId: string) => `corvel.desktop.backup.${gymId}`;
const lock_name = (gymId: string) => `corvel-backup-${gymId}`;

/** Gym id → true while that gym's backup runs in this window. */
export const backups_running = create_store<Record<string, boolean | undefined>>({});

/** Bumped on every stored record, so that the settings show the new one. */
export const backup_records = create_store<Record<string, number | undefined>>({});

/** The gym's folder under the backup root; the shell makes it safe for the file system. */
export function backup_folder_name(gym: Pick<BackupGym, 'name' | 'code'>): string {
  return `${gym.name} (${gym.code})`;
}

export function last_backup_record(gymId: string | number): BackupRecord | null {
  try {
    const text = localStorage.getItem(record_key(String(gymId)));
    if (!text) return null;
    const value = JSON.parse(text) as BackupRecord | null;
    return value && typeof value.at === 'number' && typeof value.path === 'string' ? value : null;
  } catch {
    return null;
  }
}

function store_record(gymId: string, record: BackupRecord): void {
  try {
    localStorage.setItem(record_key(gymId), JSON.stringify(record));
  } catch {
    // Storage unavailable: the next check runs again.
  }
  backup_records.set({ [gymId]: record.at });
}

// ---------------------------------------------------------------------------
// Files

export const backup_files = {
  write: (folder: string, name: string, contents: string, utf16 = false) => shell_invoke<string>('backup_write', { folder, name, contents, utf16 }),
  read: (folder: string, name: string) => shell_invoke<string | null>('backup_read', { folder, name }),
  list: (folder: string) => shell_invoke<string[]>('backup_list', { folder }),
  remove: (folder: string, name: string) => shell_invoke<null>('backup_delete', { folder, name }),
  reveal: (folder: string) => shell_invoke<null>('backup_reveal', { folder }),
};

/**
 * The folder's previous `tarvo-data.json`, when it is this gym's file in the
 * known format; null when it is missing, unparsable or foreign. A failed read
 * (the command throwing) is passed on: taking it as "no file" would fetch a
 * full backup that replaces rows older than the server's window.
 */
export async function read_previous_backup(folder: string, gymId: string): Promise<BackupData | null> {
  const text = await backup_files.read(folder, BACKUP_FILE);
  if (typeof text !== 'string') return null;
  try {
    const data = JSON.parse(text) as BackupData | null;
    if (!data || typeof data !== 'object' || data.format !== 1) return null;
    if (!data.gym || String(data.gym.id) !== gymId) return null;
    return data;
  } catch {
    return null;
  }
}

/** The previous rows in their order, each replaced by the new row of the same id, then the new rows not seen before. */
export function merge_by_id<T extends Row>(previous: readonly T[] | null | undefined, incoming: readonly T[] | null | undefined): T[] {
  const fresh = new Map<string, T>();
  for (const row of incoming ?? []) fresh.set(String(row.id), row);
  const seen = new Set<string>();
  const merged = (previous ?? []).map((row) => {
    const id = String(row.id);
    seen.add(id);
    return fresh.get(id) ?? row;
  });
  for (const row of incoming ?? []) {
    const id = String(row.id);
    if (seen.has(id)) continue;
    seen.add(id);
    merged.push(row);
  }
  return merged;
}

/** Keeps the newest daily copies; other files of the folder are left alone. */
export async function prune_daily_copies(folder: string, kept = DAILY_COPIES_KEPT): Promise<void> {
  const names = (await backup_files.list(folder)).filter((name) => DAILY_COPY.test(name)).sort();
  for (const name of names.slice(0, Math.max(0, names.length - kept))) await backup_files.remove(folder, name);
}

// ---------------------------------------------------------------------------
// Spreadsheet files

const NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
const PHONE = /^\+\d(?:[\d .-]*\d)?$/;

/**
 * One cell of a tab-separated file. A text a spreadsheet could take for a
 * formula (starting with "=", "+", "-" or "@") gets an apostrophe in front,
 * unless it is wholly a number or a phone number ("+213 555 12 34 56").
 */
export function csv_cell(value: unknown): string {
  if (value === null || value === undefined) return '';
  let text = (typeof value === 'object' ? JSON.stringify(value) : String(value)).replace(/[\t\r\n]+/g, ' ');
  if (/^[=+\-@]/.test(text) && !NUMBER.test(text) && !PHONE.test(text)) text = `'${text}`;
  if (text.includes('"')) text = `"${text.replace(/"/g, '""')}"`;
  return text;
}

/** The spreadsheets' column titles, each with its text in the backup.col group. */
type ColumnKey =
  | 'member_number'
  | 'full_name'
  | 'phone'
  | 'gender'
  | 'date_of_birth'
  | 'status'
  | 'card_code'
  | 'guardian_name'
  | 'guardian_phone'
  | 'license_number'
  | 'license_expires_on'
  | 'medical_expires_on'
  | 'joined_at'
  | 'notes'
  | 'archived'
  | 'member'
  | 'plan'
  | 'start_date'
  | 'end_date'
  | 'price'
  | 'amount_paid'
  | 'payment_status'
  | 'sessions_total'
  | 'sessions_used'
  | 'canceled_at'
  | 'date'
  | 'amount'
  | 'currency'
  | 'payment_method'
  | 'description'
  | 'refunded_at'
  | 'method'
  | 'voided_at'
  | 'void_reason'
  | 'paid_amount'
  | 'settled_at'
  | 'session_type';
type Column = { key: ColumnKey; value: (row: Row) => unknown };
type Lookups = { member(id: unknown): string; plan(id: unknown): string };
/** `file`: the spreadsheet's name without its ".csv" ending. */
type Sheet = { file: string; list: keyof BackupData; columns: (l: Lookups) => Column[] };

const field = (key: ColumnKey, from: string = key): Column => ({ key, value: (row) => row[from] });

const SHEETS: Sheet[] = [
  {
    file: 'members',
    list: 'members',
    columns: () => [
      ...(
        [
          'member_number',
          'full_name',
          'phone',
          'gender',
          'date_of_birth',
          'status',
          'card_code',
          'guardian_name',
          'guardian_phone',
          'license_number',
          'license_expires_on',
          'medical_expires_on',
          'joined_at',
          'notes',
        ] as const
      ).map((key) => field(key)),
      field('archived', 'deleted_at'),
    ],
  },
  {
    file: 'memberships',
    list: 'memberships',
    columns: (l) => [
      { key: 'member', value: (row) => l.member(row.gym_member_id) },
      { key: 'plan', value: (row) => l.plan(row.plan_id) },
      ...(['start_date', 'end_date', 'price', 'amount_paid', 'payment_status', 'sessions_total', 'sessions_used', 'status', 'canceled_at', 'notes'] as const).map((key) =>
        field(key),
      ),
    ],
  },
  {
    file: 'payments',
    list: 'payments',
    columns: (l) => [
      { key: 'date', value: (row) => row.paid_at ?? row.created_at },
      { key: 'member', value: (row) => l.member(row.gym_member_id) },
      ...(['amount', 'currency', 'payment_method', 'status', 'description', 'refunded_at'] as const).map((key) => field(key)),
    ],
  },
  {
    file: 'visits',
    list: 'visits',
    columns: (l) => [
      field('date', 'checked_in_at'),
      { key: 'member', value: (row) => l.member(row.gym_member_id) },
      field('method'),
      field('voided_at'),
      field('void_reason'),
    ],
  },
  {
    file: 'sessions',
    list: 'drop_ins',
    columns: () => [field('date', 'occurred_at'), field('session_type', 'type_name'), field('full_name', 'name'), field('amount'), field('phone'), field('canceled_at')],
  },
  {
    file: 'debts',
    list: 'debts',
    columns: (l) => [
      field('date', 'created_at'),
      { key: 'member', value: (row) => l.member(row.gym_member_id) },
      field('amount'),
      field('paid_amount'),
      field('description'),
      field('settled_at'),
    ],
  },
];

const rows_of = (data: BackupData, list: keyof BackupData): Row[] => {
  const value = data[list];
  return Array.isArray(value) ? (value as Row[]) : [];
};

function lookups(data: BackupData): Lookups {
  const members = new Map(rows_of(data, 'members').map((m) => [String(m.id), m]));
  const plans = new Map(rows_of(data, 'plans').map((p) => [String(p.id), p]));
  return {
    member(id) {
      const m = id === null || id === undefined ? undefined : members.get(String(id));
      return m ? `#${m.member_number ?? ''} ${m.full_name ?? ''}` : '';
    },
    plan(id) {
      const p = id === null || id === undefined ? undefined : plans.get(String(id));
      return p ? String(p.name ?? '') : '';
    },
  };
}

/** The text of one spreadsheet file: titles in the current language, tab-separated cells, CR LF between rows. */
export function backup_sheet_text(data: BackupData, sheet: Sheet, l: Lookups = lookups(data)): string {
  const columns = sheet.columns(l);
  const header = columns.map((c) => csv_cell(i18n.t(`backup.col.${c.key}`))).join('\t');
  const body = rows_of(data, sheet.list).map((row) => columns.map((c) => csv_cell(c.value(row))).join('\t'));
  return [header, ...body].join('\r\n');
}

/** Rewrites the six spreadsheet files (UTF-16 with a byte-order mark, which spreadsheets open right). */
export async function write_backup_csv(folder: string, data: BackupData): Promise<void> {
  const l = lookups(data);
  for (const sheet of SHEETS) await backup_files.write(folder, `${sheet.file}.csv`, backup_sheet_text(data, sheet, l), true);
}

// ---------------------------------------------------------------------------
// A run

/** Downloads, merges and writes the gym's backup; the stored record is the result. Failures reach the caller. */
export async function write_folder_backup(gym: BackupGym): Promise<BackupRecord> {
  const gymId = String(gym.id);
  const folder = backup_folder_name(gym);
  backups_running.set({ [gymId]: true });
  try {
    const previous = await read_previous_backup(folder, gymId);
    const since_ms = previous ? Date.parse(previous.generated_at) : Number.NaN;
    const since = Number.isNaN(since_ms) ? undefined : new Date(since_ms - SINCE_MARGIN_MS).toISOString();
    const payload = await api.get<BackupData>(`/gyms/${gymId}/backup`, since ? { since } : undefined, {
      timeout: DOWNLOAD_TIMEOUT_MS,
      skipOfflineHook: true,
    });
    if (!payload || typeof payload !== 'object') throw new Error('The backup answer is empty');
    const data: BackupData = previous
      ? {
          ...payload,
          payments: merge_by_id(previous.payments, payload.payments),
          visits: merge_by_id(previous.visits, payload.visits),
          drop_ins: merge_by_id(previous.drop_ins, payload.drop_ins),
        }
      : payload;
    const text = JSON.stringify(data);
    const path = await backup_files.write(folder, BACKUP_FILE, text);
    await backup_files.write(folder, `copy-${today_local()}.json`, text);
    await write_backup_csv(folder, data);
    await prune_daily_copies(folder);
    const record: BackupRecord = {
      at: Date.now(),
      path,
      counts: {
        members: rows_of(data, 'members').length,
        payments: rows_of(data, 'payments').length,
        visits: rows_of(data, 'visits').length,
      },
    };
    store_record(gymId, record);
    return record;
  } finally {
    backups_running.set({ [gymId]: undefined });
  }
}

type Locks = {
  request<T>(name: string, options: { ifAvailable: boolean }, callback: (lock: unknown) => Promise<T>): Promise<T>;
};

/**
 * Runs the gym's backup holding the program-wide web lock of that gym; when
 * another window holds it, nothing runs and the result is null. Without the
 * Web Locks interface it runs unlocked.
 */
export async function run_folder_backup(gym: BackupGym): Promise<BackupRecord | null> {
  const locks = typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: Locks }).locks : undefined;
  if (!locks || typeof locks.request !== 'function') return write_folder_backup(gym);
  return locks.request(lock_name(String(gym.id)), { ifAvailable: true }, async (lock) => (lock ? write_folder_backup(gym) : null));
}
