import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/lib/api/error';
import i18n from '@/lib/i18n';
import { gym_changes } from '../changes';
import { load_desk_copy } from '../desk-copy';
import { desk_view, forget_desk_view } from '../desk-view';
import type { DeskCopy, DeskView, QueuedChange, Row } from '../types';
import { local_visits } from '../visits';
import { match_offline_rule, prepare_write_body, run_offline_rule } from '.';

vi.mock('../desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('../changes', () => ({ gym_changes: vi.fn() }));
vi.mock('../visits', () => ({ local_visits: vi.fn() }));

/**
 * The offline writes' shared cases (the gym server runs the same file
 * against its own endpoints): each request runs through the offline rules
 * on a desk view of the fixture, its change is queued, and the rows of the
 * view that holds it are compared with the expected ones.
 */

type Expect = {
  status: number;
  code?: string | null;
  errors?: Record<string, string> | null;
  rows?: Record<string, Array<Record<string, unknown>>>;
  absent?: Record<string, string[]>;
};
type Case = { name: string; request: { method: string; path: string; body: Record<string, unknown> }; expect: Expect };
type Fixture = {
  gym: DeskCopy['gym'] & { id: number | string };
  plans: Row[];
  groups: Row[];
  members: Row[];
  memberships: Row[];
  debts: Row[];
  payments: Row[];
  drop_in_types: Row[];
  drop_ins: Row[];
};
type Doc = { today: string; timezone: string; now_time: string; fixture: Fixture; cases: Case[] };

const doc = JSON.parse(readFileSync(resolve(__dirname, '../../../../../tests/cases/offline-writes.json'), 'utf8')) as Doc;
const GYM = String(doc.fixture.gym.id);
// 10:00 in Algiers (UTC+1, no daylight saving).
const NOW = new Date(`${doc.today}T${doc.now_time}:00+01:00`);

const by_id = (rows: Row[]) => Object.fromEntries(rows.map((row) => [String(row.id), structuredClone(row)]));

function fixture_copy(): DeskCopy {
  const f = doc.fixture;
  return {
    gymId: GYM,
    generated_at: NOW.toISOString(),
    fetched_at: NOW.getTime(),
    full_at: NOW.getTime(),
    requested_at: NOW.getTime(),
    clock_offset: 0,
    gym: structuredClone(f.gym),
    plans: structuredClone(f.plans),
    groups: structuredClone(f.groups),
    debts: structuredClone(f.debts),
    drop_in_types: structuredClone(f.drop_in_types),
    members: by_id(f.members),
    memberships: by_id(f.memberships),
    payments: by_id(f.payments),
    checkins: {},
    drop_ins: by_id(f.drop_ins),
  };
}

const TABLES: Record<string, keyof Pick<DeskView, 'members' | 'memberships' | 'payments' | 'debts' | 'dropIns'>> = {
  members: 'members',
  memberships: 'memberships',
  payments: 'payments',
  debts: 'debts',
  drop_ins: 'dropIns',
};

let queued: QueuedChange[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  forget_desk_view();
  queued = [];
  const copy = fixture_copy();
  vi.mocked(load_desk_copy).mockResolvedValue(copy);
  vi.mocked(gym_changes).mockImplementation(async () => queued);
  vi.mocked(local_visits).mockResolvedValue([]);
});

afterEach(() => {
  vi.useRealTimers();
});

/** Runs a request as the page would offline: body prepared, rule applied, change queued. */
async function run(request: Case['request']) {
  const method = request.method.toLowerCase() as 'post' | 'put' | 'delete';
  const path = `/gyms/${GYM}${request.path}`;
  expect(match_offline_rule(method, path)).not.toBeNull();
  const body = prepare_write_body(method, path, request.body);
  const view = (await desk_view(GYM)) as DeskView;
  const key = `change-${queued.length + 1}`;
  const outcome = await run_offline_rule({ view, gymId: GYM, method, url: path, body, key });
  queued.push({
    id: key,
    gymId: GYM,
    method,
    url: path,
    body: outcome.body,
    label: outcome.label,
    at: new Date(view.now).toISOString(),
    seq: queued.length + 1,
    effects: outcome.effects,
    memberIds: outcome.memberIds,
  });
  const next = (await desk_view(GYM)) as DeskView;
  return { outcome, view: next, answer: outcome.answer(next) };
}

/** Instants are only told apart as present or null; everything else is compared as JSON. */
function same(key: string, wanted: unknown, held: unknown): boolean {
  if (key.endsWith('_at')) return (wanted === null) === (held === null || held === undefined);
  return JSON.stringify(held ?? null) === JSON.stringify(wanted);
}

function differences(row: Row, wanted: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(
    Object.keys(wanted)
      .filter((key) => !same(key, wanted[key], row[key]))
      .map((key) => [key, row[key] ?? null]),
  );
}

describe('offline writes (shared cases)', () => {
  it.each(doc.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    if (c.expect.status !== 200) {
      const failure = await run(c.request).then(
        () => null,
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(ApiError);
      const error = failure as ApiError;
      expect(error.status).toBe(c.expect.status);
      if (c.expect.code !== undefined) expect(error.code ?? null).toBe(c.expect.code);
      if (c.expect.errors) {
        const wanted = Object.fromEntries(Object.entries(c.expect.errors).map(([field, key]) => [field, [i18n.t(`offline.errors.${key}`)]]));
        expect(error.errors).toEqual(wanted);
      } else {
        expect(error.errors).toBeUndefined();
      }
      expect(queued).toHaveLength(0);
      return;
    }

    const { view } = await run(c.request);
    for (const [table, rows] of Object.entries(c.expect.rows ?? {})) {
      const held = Object.values(view[TABLES[table]]);
      for (const wanted of rows) {
        const found = wanted.id !== undefined ? held.find((row) => row.id === wanted.id) : held.find((row) => Object.keys(differences(row, wanted)).length === 0);
        expect(found, `${table} ${JSON.stringify(wanted)}`).toBeDefined();
        expect(differences(found as Row, wanted), `${table} ${JSON.stringify(wanted)}`).toEqual({});
      }
    }
    for (const [table, ids] of Object.entries(c.expect.absent ?? {})) {
      for (const id of ids) expect(view[TABLES[table]][id], `${table} ${id}`).toBeUndefined();
    }
  });

  it('replays each accepted case with the ids its rows were given', async () => {
    for (const c of doc.cases.filter((c) => c.expect.status === 200)) {
      forget_desk_view();
      queued = [];
      vi.mocked(load_desk_copy).mockResolvedValue(fixture_copy());
      const { outcome } = await run(c.request);
      const replay = outcome.body as Record<string, unknown>;
      for (const key of ['id', 'debt_id']) {
        if (key in c.request.body) expect(replay[key], `${c.name}: ${key}`).toBe(c.request.body[key]);
      }
    }
  });
});
