import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { install_offline_hook } from '@/lib/api/client';
import { api_url, server } from '@/testing/server';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { csv_cell, last_backup_record, merge_by_id, run_folder_backup, backups_running } = await import('./folder-backup');

const GYM = { id: 4, name: 'Iron Oran', code: 'IRN4' };
const FOLDER = 'Iron Oran (IRN4)';

/** The backup folders as a map of folder → file name → text; `failRead` makes reads throw like a native I/O error. */
function fake_files(options: { failRead?: string } = {}) {
  const folders = new Map<string, Map<string, { text: string; utf16: boolean }>>();
  const folder = (name: unknown) => {
    const key = String(name);
    if (!folders.has(key)) folders.set(key, new Map());
    return folders.get(key)!;
  };
  shell.on('backup_write', ({ folder: f, name, contents, utf16 }) => {
    folder(f).set(String(name), { text: String(contents), utf16: utf16 === true });
    return `/home/desk/Documents/Tarvo Backups/${f}/${name}`;
  });
  shell.on('backup_read', ({ folder: f, name }) => {
    if (options.failRead) throw options.failRead;
    return folder(f).get(String(name))?.text ?? null;
  });
  shell.on('backup_list', ({ folder: f }) => [...folder(f).keys()]);
  shell.on('backup_delete', ({ folder: f, name }) => {
    folder(f).delete(String(name));
    return null;
  });
  return { folder };
}

function payload(overrides: Record<string, unknown> = {}) {
  return {
    format: 1,
    gym: { id: 4, name: 'Iron Oran', code: 'IRN4' },
    generated_at: '2026-12-10T08:00:00Z',
    members: [{ id: 7, member_number: 12, full_name: 'Amine Saadi', phone: '+213 555 12 34 56', notes: null, deleted_at: null }],
    plans: [{ id: 2, name: 'Monthly' }],
    memberships: [{ id: 1, gym_member_id: 7, plan_id: 2, start_date: '2026-12-01', price: 3000 }],
    payments: [{ id: 1, gym_member_id: 7, amount: 3000, paid_at: '2026-12-01T09:00:00Z' }],
    visits: [{ id: 1, gym_member_id: 7, checked_in_at: '2026-12-01T10:00:00Z' }],
    drop_ins: [],
    debts: [],
    ...overrides,
  };
}

/** Answers GET /backup with the given payloads in turn and keeps each request's `since`. */
function serve_backups(...answers: Record<string, unknown>[]) {
  const since: (string | null)[] = [];
  server.use(
    http.get(api_url('/gyms/4/backup'), ({ request }) => {
      since.push(new URL(request.url).searchParams.get('since'));
      return HttpResponse.json({ data: answers[Math.min(since.length - 1, answers.length - 1)] });
    }),
  );
  return since;
}

beforeEach(async () => {
  shell.calls.length = 0;
  await i18n.changeLanguage('en');
});

afterEach(() => {
  Reflect.deleteProperty(navigator, 'locks');
  install_offline_hook(null);
});

describe('csv_cell', () => {
  it.each([
    ['=SUM(A1)', "'=SUM(A1)"],
    ['@x', "'@x"],
    ['+213 555 12 34 56', '+213 555 12 34 56'],
    ['+1+x', "'+1+x"],
    ['-2+3', "'-2+3"],
    ['-12.5', '-12.5'],
    ['-', "'-"],
    ['line one\r\nline\ttwo\n\nthree', 'line one line two three'],
    ['Say "hi"', '"Say ""hi"""'],
    ['=a"b', '"\'=a""b"'],
    [42, '42'],
    [null, ''],
    [undefined, ''],
  ])('%j → %j', (value, cell) => {
    expect(csv_cell(value)).toBe(cell);
  });
});

describe('merge_by_id', () => {
  it('keeps the previous order, replaces rows of the same id and appends the new ones', () => {
    const merged = merge_by_id(
      [
        { id: 1, a: 'old' },
        { id: 2, a: 'kept' },
      ],
      [
        { id: 3, a: 'new' },
        { id: 1, a: 'changed' },
      ],
    );
    expect(merged).toEqual([
      { id: 1, a: 'changed' },
      { id: 2, a: 'kept' },
      { id: 3, a: 'new' },
    ]);
    expect(merge_by_id(undefined, [{ id: 1 }])).toEqual([{ id: 1 }]);
  });
});

describe('run_folder_backup', () => {
  it('writes the full answer first, then asks since a day before it and keeps the older rows', async () => {
    const files = fake_files();
    const since = serve_backups(
      payload(),
      payload({
        generated_at: '2026-12-11T08:00:00Z',
        payments: [
          { id: 1, gym_member_id: 7, amount: 2500, paid_at: '2026-12-01T09:00:00Z' },
          { id: 2, gym_member_id: 7, amount: 1000 },
        ],
        visits: [{ id: 2, gym_member_id: 7, checked_in_at: '2026-12-11T07:00:00Z' }],
      }),
    );

    const first = await run_folder_backup(GYM);
    expect(since[0]).toBeNull();
    expect(first?.path).toBe('/home/desk/Documents/Tarvo Backups/Iron Oran (IRN4)/tarvo-data.json');

    const second = await run_folder_backup(GYM);
    expect(since[1]).toBe('2026-12-09T08:00:00.000Z');
    const written = JSON.parse(files.folder(FOLDER).get('tarvo-data.json')!.text);
    expect(written.payments).toEqual([
      { id: 1, gym_member_id: 7, amount: 2500, paid_at: '2026-12-01T09:00:00Z' },
      { id: 2, gym_member_id: 7, amount: 1000 },
    ]);
    expect(written.visits.map((v: { id: number }) => v.id)).toEqual([1, 2]);
    expect(second?.counts).toEqual({ members: 1, payments: 2, visits: 2 });
    expect(last_backup_record(4)).toEqual(second);
    expect(backups_running.get()['4']).toBeUndefined();
  });

  it('writes the six spreadsheet files in UTF-16 with titles in the current language and members looked up', async () => {
    const files = fake_files();
    serve_backups(payload());
    await i18n.changeLanguage('fr');
    await run_folder_backup(GYM);

    const sheets = shell.called('backup_write').filter((args) => String(args.name).endsWith('.csv'));
    expect(sheets.map((a) => [a.name, a.utf16])).toEqual([
      ['members.csv', true],
      ['memberships.csv', true],
      ['payments.csv', true],
      ['visits.csv', true],
      ['sessions.csv', true],
      ['debts.csv', true],
    ]);
    expect(
      shell
        .called('backup_write')
        .filter((a) => String(a.name).endsWith('.json'))
        .every((a) => a.utf16 === false),
    ).toBe(true);
    const memberships = files.folder(FOLDER).get('memberships.csv')!.text.split('\r\n');
    expect(memberships[0].split('\t').slice(0, 3)).toEqual([i18n.t('backup.col.member'), i18n.t('backup.col.plan'), i18n.t('backup.col.start_date')]);
    expect(memberships[0]).not.toContain('Member');
    expect(memberships[1].split('\t').slice(0, 3)).toEqual(['#12 Amine Saadi', 'Monthly', '2026-12-01']);
    expect(files.folder(FOLDER).get('members.csv')!.text.split('\r\n')[1]).toContain('\t+213 555 12 34 56\t');
    expect(files.folder(FOLDER).get('sessions.csv')!.text.endsWith('\r\n')).toBe(false);
  });

  it('keeps the 7 newest daily copies and leaves other files alone', async () => {
    const files = fake_files();
    const folder = files.folder(FOLDER);
    for (const day of ['01', '02', '03', '04', '05', '06', '07', '08']) folder.set(`copy-2025-01-${day}.json`, { text: '{}', utf16: false });
    folder.set('copy-notes.json', { text: '{}', utf16: false });
    serve_backups(payload());

    await run_folder_backup(GYM);

    const copies = [...folder.keys()].filter((n) => /^copy-\d{4}-\d{2}-\d{2}\.json$/.test(n)).sort();
    expect(copies).toHaveLength(7);
    // Today's copy is the newest; the two oldest of last year went.
    expect(copies[0]).toBe('copy-2025-01-03.json');
    expect(folder.has('copy-notes.json')).toBe(true);
  });

  it('stops on a failed read instead of fetching a full backup over the merged rows', async () => {
    fake_files({ failRead: 'tarvo-data.json: Permission denied' });
    const since = serve_backups(payload());

    await expect(run_folder_backup(GYM)).rejects.toBe('tarvo-data.json: Permission denied');
    expect(since).toEqual([]);
    expect(shell.called('backup_write')).toEqual([]);
    expect(last_backup_record(4)).toBeNull();
    expect(backups_running.get()['4']).toBeUndefined();
  });

  it.each([
    ['unparsable', 'not json'],
    ['another format', JSON.stringify(payload({ format: 2 }))],
    ['another gym', JSON.stringify(payload({ gym: { id: 5 } }))],
  ])('takes an %s previous file as none', async (_case, text) => {
    const files = fake_files();
    files.folder(FOLDER).set('tarvo-data.json', { text, utf16: false });
    const since = serve_backups(payload());
    await run_folder_backup(GYM);
    expect(since).toEqual([null]);
  });

  it('asks the server even when an offline hook would answer from a local copy', async () => {
    fake_files();
    const since = serve_backups(payload());
    const read = vi.fn(() => Promise.resolve(null));
    install_offline_hook({ read, write: vi.fn() } as never);
    await run_folder_backup(GYM);
    expect(read).not.toHaveBeenCalled();
    expect(since).toEqual([null]);
  });

  it('does nothing while another window holds the gym lock', async () => {
    fake_files();
    const since = serve_backups(payload());
    const held = new Set(['corvel-backup-4']);
    const request = vi.fn(async (name: string, _options: { ifAvailable: boolean }, callback: (lock: unknown) => Promise<unknown>) => {
      if (held.has(name)) return callback(null);
      held.add(name);
      try {
        return await callback({ name });
      } finally {
        held.delete(name);
      }
    });
    Object.defineProperty(navigator, 'locks', { value: { request }, configurable: true });

    await expect(run_folder_backup(GYM)).resolves.toBeNull();
    expect(request).toHaveBeenCalledWith('corvel-backup-4', { ifAvailable: true }, expect.any(Function));
    expect(since).toEqual([]);

    held.clear();
    await expect(run_folder_backup(GYM)).resolves.not.toBeNull();
    expect(since).toEqual([null]);
  });
});
