import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOT_CONFIGURED, editor_status } from '@/lib/editor';
import { api, install_offline_hook } from '@/lib/api/client';
import { ApiError } from '@/lib/api/error';
import { mark_offline, mark_online, online_state } from '@/lib/online';
import { count_unsent } from '@/lib/session-data';
import { api_url, server } from '@/testing/server';
import { cache_answer, cached_answer } from './answer-cache';
import { change_counts, gym_changes, put_change } from './changes';
import { wipe_offline_store, offline_db } from './db';
import { refresh_desk_copy } from './desk-copy';
import { desk_view, desk_view_answer } from './desk-view';
import { outbox_counts, queue_checkin } from './outbox';
import { offline_results } from './results';
import { run_offline_rule } from './rules';
import { offline_hook, send_changes, send_outbox, start_offline_sync, sync_now } from './sync';
import type { DeskView, OutboxEntry, QueuedChange } from './types';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

vi.mock('./desk-view', () => ({ desk_view: vi.fn(), desk_view_answer: vi.fn() }));
vi.mock('./rules', () => ({
  prepare_write_body: vi.fn((_method: string, _path: string, body: unknown) => body),
  match_offline_rule: vi.fn((_method: string, path: string) => (/^\/gyms\/[^/]+\/members(\/|$)/.test(path) ? {} : null)),
  run_offline_rule: vi.fn(),
}));
vi.mock('./answer-cache', () => ({ cache_answer: vi.fn(async () => undefined), cached_answer: vi.fn(async () => undefined) }));
vi.mock('./desk-copy', () => ({ refresh_desk_copy: vi.fn(async () => null) }));
vi.mock('./roster', () => ({ load_roster: vi.fn(async () => null), refresh_roster: vi.fn(async () => null) }));
vi.mock('sonner', () => ({ toast: { error: vi.fn() } }));

const GYM = '4';
const MEMBERS = `/gyms/${GYM}/members`;
const VIEW = { gymId: GYM, now: Date.parse('2026-03-10T09:00:00Z') } as DeskView;

type Seen = { path: string; body: Record<string, unknown>; key: string | null; replay: string | null };
let seen: Seen[];

async function record(request: Request): Promise<Seen> {
  const entry: Seen = {
    path: new URL(request.url).pathname.replace('/api/v1', ''),
    body: request.method === 'DELETE' ? {} : ((await request.json().catch(() => ({}))) as Record<string, unknown>),
    key: request.headers.get('Idempotency-Key'),
    replay: request.headers.get('X-Desk-Replay'),
  };
  seen.push(entry);
  return entry;
}

/** Answers POST /members with each given answer in turn, the last one again afterwards. */
function members_answer(...answers: (() => Response | Promise<Response>)[]) {
  let i = 0;
  server.use(
    http.post(api_url(MEMBERS), async ({ request }) => {
      await record(request);
      const answer = answers[Math.min(i, answers.length - 1)];
      i += 1;
      return answer();
    }),
  );
}

const ok = () => HttpResponse.json({ data: { id: 'from-server' } });

function set_editor(status: 'this' | 'other' | 'none') {
  const value =
    status === 'none'
      ? NOT_CONFIGURED
      : { ...NOT_CONFIGURED, configured: true, this_device: status === 'this', device_name: status === 'this' ? 'This PC' : 'Front desk PC' };
  editor_status.set({ [GYM]: value });
}

beforeEach(async () => {
  vi.clearAllMocks();
  seen = [];
  await wipe_offline_store();
  outbox_counts.set({ pending: 0, waiting: 0, syncing: false, problems: 0 });
  change_counts.set({ pending: 0, stuck: 0, syncing: false });
  mark_online();
  set_editor('this');
  install_offline_hook(offline_hook);
  vi.mocked(desk_view).mockResolvedValue(VIEW);
  vi.mocked(desk_view_answer).mockResolvedValue(undefined);
  vi.mocked(cached_answer).mockResolvedValue(undefined);
  vi.mocked(run_offline_rule).mockImplementation(async (context) => ({
    label: `New member · ${(context.body as { full_name?: string }).full_name}`,
    effects: [],
    memberIds: [],
    body: context.body,
    answer: () => ({ id: context.key, offline: true }),
  }));
});

afterEach(() => {
  install_offline_hook(null);
});

describe('the changes queue', () => {
  it('replays in seq order, also a change made online while the first one is still being sent', async () => {
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    mark_online();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    members_answer(async () => {
      if (seen.length === 1) await held;
      return ok();
    });

    const run = send_changes();
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    // The server is back, but A still waits: B goes behind it instead of to the network.
    await expect(api.post(MEMBERS, { full_name: 'B' })).resolves.toMatchObject({ offline: true });
    expect(seen).toHaveLength(1);
    release();

    expect(await run).toEqual([GYM]);
    expect(seen.map((s) => s.body.full_name)).toEqual(['A', 'B']);
    expect((await gym_changes(GYM)).map((c) => [c.label, typeof c.sentAt])).toEqual([
      ['New member · A', 'number'],
      ['New member · B', 'number'],
    ]);
  });

  it('keeps a change answered 503 first in line with its attempts, and sends the later one only after it', async () => {
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    await api.post(MEMBERS, { full_name: 'B' });
    mark_online();
    members_answer(
      () => HttpResponse.json({ message: 'Down for maintenance' }, { status: 503 }),
      () => HttpResponse.json({ message: 'Down for maintenance' }, { status: 503 }),
      ok,
    );

    expect(await send_changes()).toEqual([]);
    expect(await send_changes()).toEqual([]);
    expect(seen.map((s) => s.body.full_name)).toEqual(['A', 'A']);
    const [a, b] = await gym_changes(GYM);
    expect(a).toMatchObject({ label: 'New member · A', attempts: 2, lastError: 'Down for maintenance' });
    expect(a.sentAt).toBeUndefined();
    expect(b.sentAt).toBeUndefined();
    expect(change_counts.get()).toMatchObject({ pending: 2, stuck: 1 });

    expect(await send_changes()).toEqual([GYM]);
    expect(seen.map((s) => s.body.full_name)).toEqual(['A', 'A', 'A', 'B']);
    expect(change_counts.get()).toMatchObject({ pending: 0, stuck: 0 });
  });

  it.each([
    ['409 with a message', () => HttpResponse.json({ message: 'This card is taken.', code: 'conflict' }, { status: 409 }), 'This card is taken.'],
    ['409 not_editor_device', () => HttpResponse.json({ message: 'Not the editor.', code: 'not_editor_device' }, { status: 409 }), 'Not the editor.'],
    ['422 without a message', () => HttpResponse.json({ errors: { phone: ['x'] } }, { status: 422 }), 'The server refused this change.'],
    ['404 with an empty message', () => HttpResponse.json({ message: '' }, { status: 404 }), 'The server refused this change.'],
  ])('a change answered %s becomes a failed result and leaves the queue', async (_name, answer, message) => {
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    mark_online();
    members_answer(answer);

    expect(await send_changes()).toEqual([]);
    expect(await gym_changes(GYM)).toEqual([]);
    const [result] = await offline_results();
    expect(result).toMatchObject({ gymId: GYM, label: 'New member · A', status: 'failed', message, seen: false });
    expect(outbox_counts.get().problems).toBe(1);
  });

  it.each([
    ['503', () => HttpResponse.json({}, { status: 503 })],
    ['500', () => HttpResponse.json({}, { status: 500 })],
    ['no answer', () => HttpResponse.error()],
    ['401', () => HttpResponse.json({}, { status: 401 })],
    ['402', () => HttpResponse.json({}, { status: 402 })],
    ['419', () => HttpResponse.json({}, { status: 419 })],
    ['426', () => HttpResponse.json({}, { status: 426 })],
    ['429', () => HttpResponse.json({}, { status: 429 })],
    ['request_in_progress', () => HttpResponse.json({ code: 'request_in_progress' }, { status: 409 })],
  ])('a change answered %s stays unsent and no result is kept', async (_name, answer) => {
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    mark_online();
    members_answer(answer);

    await send_changes();
    const [change] = await gym_changes(GYM);
    expect(change.sentAt).toBeUndefined();
    expect(change.attempts).toBe(1);
    expect(await offline_results()).toEqual([]);
  });

  it('carries the same Idempotency-Key on the first online attempt and on every replay', async () => {
    members_answer(
      () => HttpResponse.error(),
      () => HttpResponse.json({}, { status: 503 }),
      ok,
    );
    // The server drops the request: the editor device keeps it as a change.
    await expect(api.post(MEMBERS, { full_name: 'A' })).resolves.toMatchObject({ offline: true });
    await send_changes();
    await send_changes();

    expect(seen).toHaveLength(3);
    const [first, ...replays] = seen;
    expect(first.key).toMatch(/^[0-9a-f-]{36}$/);
    expect(first.replay).toBeNull();
    for (const replay of replays) expect(replay).toMatchObject({ key: first.key, replay: '1' });
    expect((await gym_changes(GYM))[0]).toMatchObject({ id: first.key });
  });

  it('sends once when one window asks twice at the same time', async () => {
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    mark_online();
    members_answer(ok);
    const [one, two] = await Promise.all([send_changes(), send_changes()]);
    expect([one, two]).toEqual([[GYM], []]);
    expect(seen).toHaveLength(1);
  });
});

describe('writes', () => {
  it.each([
    ['another device is the editor', 'other' as const, 423, 'editor_only', "Changes are made on the gym's editor device (Front desk PC)."],
    [
      'no editor device is chosen',
      'none' as const,
      0,
      'needs_internet',
      "Without internet, only the gym's editor device can make changes. The owner can choose it in Settings.",
    ],
  ])('with the server unreachable, when %s, saving a member fails and queues nothing', async (_name, editor, status, code, message) => {
    set_editor(editor);
    members_answer(() => HttpResponse.error());
    // First the request finds no server; then the page knows it is offline and asks none.
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const failure = await api.post(MEMBERS, { full_name: 'A' }).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject({ status, code, message });
    }
    expect(seen).toHaveLength(1);
    expect(await gym_changes(GYM)).toEqual([]);
  });

  it('sends a handled write online with the prepared body and refreshes the desk copy after it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      members_answer(ok);
      await expect(api.post(MEMBERS, { full_name: 'A' })).resolves.toEqual({ id: 'from-server' });
      await expect(api.post(MEMBERS, { full_name: 'B' })).resolves.toEqual({ id: 'from-server' });
      vi.advanceTimersByTime(1_499);
      expect(refresh_desk_copy).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(refresh_desk_copy).toHaveBeenCalledTimes(1);
      expect(refresh_desk_copy).toHaveBeenCalledWith(GYM);
    } finally {
      vi.useRealTimers();
    }
  });

  it('fails an unhandled write offline without asking the server', async () => {
    mark_offline();
    const failure = await api.post(`/gyms/${GYM}/shop/orders`, { total: 100 }).catch((error: unknown) => error);
    expect(failure).toMatchObject({ status: 0, code: 'needs_internet' });
    expect(seen).toEqual([]);
  });

  it('still sends a sign-in while the page believes the server is away, and is online again on its answer', async () => {
    mark_offline();
    server.use(http.post(api_url('/auth/login'), () => HttpResponse.json({ data: { token: 't' } })));
    await expect(api.post('/auth/login', { login: '0555', password: 'secret' })).resolves.toEqual({ token: 't' });
    expect(online_state.get().online).toBe(true);
  });
});

describe('how long a write waits for the server', () => {
  it.each([
    { write: 'a change the desk could keep', path: MEMBERS, gives_up_after: 10_000 },
    { write: 'a sign-in, which it cannot keep', path: '/auth/login', gives_up_after: 20_000 },
  ])('$write gives up after $gives_up_after ms', async ({ path, gives_up_after }) => {
    set_editor('other');
    let arrived = false;
    let given_up = false;
    server.use(
      http.post(
        api_url(path),
        ({ request }) =>
          new Promise<Response>(() => {
            arrived = true;
            request.signal.addEventListener('abort', () => {
              given_up = true;
            });
          }),
      ),
    );
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let request: Promise<unknown>;
    try {
      request = api.post(path, { login: '0555' }).catch((error: unknown) => error);
      // The page's own store work before the send runs on the same clock.
      for (let ms = 0; ms < 1_000 && !arrived; ms += 1) await vi.advanceTimersByTimeAsync(1);
      expect(arrived).toBe(true);
      await vi.advanceTimersByTimeAsync(gives_up_after - 10);
      expect(given_up).toBe(false);
      await vi.advanceTimersByTimeAsync(20);
      expect(given_up).toBe(true);
    } finally {
      vi.useRealTimers();
    }
    expect(await request).toBeInstanceOf(ApiError);
  });
});

describe('reads', () => {
  const LOCAL = { data: [{ id: 'local' }] };
  const CACHED = { data: [{ id: 'cached' }] };
  const NETWORK = { data: [{ id: 'network' }] };

  it.each([
    ['offline, with a local answer', false, false, LOCAL, CACHED, LOCAL],
    ['offline, with only a cached answer', false, false, undefined, CACHED, CACHED],
    ['offline, with neither', false, false, undefined, undefined, 'needs_internet'],
    ['online with unsent changes', true, true, LOCAL, CACHED, LOCAL],
    ['online with unsent changes and no local answer', true, true, undefined, undefined, NETWORK],
    ['online without changes', true, false, LOCAL, CACHED, NETWORK],
  ])('%s', async (_name, online, unsent, local, cached, expected) => {
    if (unsent) await put_change(change({ id: 'c1', seq: 1 }));
    if (!online) mark_offline();
    vi.mocked(desk_view_answer).mockResolvedValue(local);
    vi.mocked(cached_answer).mockResolvedValue(cached);
    server.use(http.get(api_url(MEMBERS), () => HttpResponse.json(NETWORK)));
    const answer = await api.page(MEMBERS, { page: 1 }).catch((error: unknown) => (error as ApiError).code);
    expect(answer).toEqual(expected);
    if (expected === NETWORK) expect(cache_answer).toHaveBeenCalledWith(MEMBERS, { page: 1 }, NETWORK);
  });

  it('answers from this PC when the server turns out to be unreachable', async () => {
    vi.mocked(desk_view_answer).mockResolvedValue(LOCAL);
    server.use(http.get(api_url(MEMBERS), () => HttpResponse.error()));
    await expect(api.page(MEMBERS)).resolves.toEqual(LOCAL);
  });

  it('passes on a refusal of the server without a local answer', async () => {
    vi.mocked(desk_view_answer).mockResolvedValue(LOCAL);
    server.use(http.get(api_url(MEMBERS), () => HttpResponse.json({ message: 'No.' }, { status: 403 })));
    await expect(api.page(MEMBERS)).rejects.toMatchObject({ status: 403 });
  });
});

function change(fields: Partial<QueuedChange>): QueuedChange {
  return { id: 'c', gymId: GYM, method: 'post', url: MEMBERS, body: {}, label: 'x', at: '2026-03-10T09:00:00.000Z', seq: 1, effects: [], memberIds: [], ...fields };
}

function entry(fields: Partial<OutboxEntry>): OutboxEntry {
  return { id: 'e', gymId: GYM, kind: 'manual', payload: null, memberId: 'm1', at: '2026-03-10T08:00:00.000Z', label: 'Amina B.', ...fields };
}

describe('the outbox', () => {
  function attendance(answer: (seen: Seen) => Response) {
    server.use(http.post(api_url(`/gyms/${GYM}/attendance/:kind`), async ({ request }) => answer(await record(request))));
  }
  const granted = () => HttpResponse.json({ data: { status: 'granted', member: { full_name: 'Amina Benali' } } });
  const at = '2026-03-10T08:00:00.000Z';

  it.each([
    ['code', entry({ kind: 'code', payload: '1234' }), '/attendance/code', { code: '1234', at }],
    ['face', entry({ kind: 'face', memberId: 'm1', score: 0.91 }), '/attendance/face', { gym_member_id: 'm1', score: 0.91, at }],
    ['badge', entry({ kind: 'badge', payload: '00123', sectionId: 's1', door: 'gate:2' }), '/attendance/badge', { badge: '00123', at, section_id: 's1', door: 'gate:2' }],
    ['badge without section', entry({ kind: 'badge', payload: '00123', sectionId: null, door: null }), '/attendance/badge', { badge: '00123', at }],
    ['scan', entry({ kind: 'scan', payload: 'KP1:C:ABCDEFGH2345' }), '/attendance/scan', { payload: 'KP1:C:ABCDEFGH2345', at }],
    ['manual', entry({ kind: 'manual', memberId: 'm1' }), '/attendance/manual', { gym_member_id: 'm1', at }],
    ['scan of an empty text', entry({ kind: 'scan', payload: '', memberId: null }), '/attendance/scan', { payload: '', at }],
  ])('replays a %s check-in with its id as the key', async (_name, kept, path, body) => {
    attendance(granted);
    await queue_checkin({ ...kept, id: 'entry-1' });
    expect(await send_outbox()).toEqual([GYM]);
    expect(seen).toEqual([{ path: `/gyms/${GYM}${path}`, body, key: 'entry-1', replay: '1' }]);
  });

  it.each([
    [
      'an instant check-in refused by the server',
      true,
      () => HttpResponse.json({ data: { status: 'denied', message: 'Membership expired.', member: { full_name: 'Amina Benali' } } }, { status: 422 }),
      { status: 'denied', label: 'Amina Benali', message: 'Membership expired.', seen: false },
    ],
    ['an instant check-in the server grants', true, granted, null],
    ['a kept check-in the server grants', false, granted, { status: 'granted', label: 'Amina Benali', message: null, seen: true }],
    [
      'a kept check-in already recorded',
      false,
      () => HttpResponse.json({ data: { status: 'already_checked_in', message: 'Already in.' } }),
      { status: 'already_checked_in', label: 'Amina B.', message: null, seen: true },
    ],
    [
      'an instant check-in refused for good',
      true,
      () => HttpResponse.json({ message: 'Member not in this gym.' }, { status: 403 }),
      { status: 'failed', label: 'Amina B.', message: 'Member not in this gym.', seen: false },
    ],
  ])('%s', async (_name, instant, answer, expected) => {
    attendance(answer);
    await queue_checkin(entry({ id: 'entry-1', instant }));
    await send_outbox();

    expect(await offline_db.outbox.all()).toEqual([]);
    const results = await offline_results();
    if (expected === null) expect(results).toEqual([]);
    else expect(results).toEqual([expect.objectContaining({ id: 'entry-1', at, ...expected })]);
    if (instant && expected) {
      expect(toast.error).toHaveBeenCalledWith(`The server refused ${expected.label}'s check-in, which the desk had let in. Please check with them.`, {
        description: expected.message,
        duration: 15_000,
      });
    } else {
      expect(toast.error).not.toHaveBeenCalled();
    }
  });

  it.each([
    ['503', 503],
    ['429', 429],
  ])('stops the whole run on %s and keeps every entry', async (_name, status) => {
    attendance(() => HttpResponse.json({}, { status }));
    await queue_checkin(entry({ id: 'older', at: '2026-03-10T08:00:00.000Z' }));
    await queue_checkin(entry({ id: 'newer', at: '2026-03-10T08:05:00.000Z' }));
    expect(await send_outbox()).toEqual([]);
    expect(seen.map((s) => s.key)).toEqual(['older']);
    expect(await offline_db.outbox.all()).toHaveLength(2);
    expect(outbox_counts.get()).toMatchObject({ pending: 2, waiting: 2, syncing: false });
  });
});

type LockCallback = (lock: unknown) => Promise<unknown>;

/** A stand-in for the Web Locks interface that the program's windows share. */
function install_locks() {
  const held = new Set<string>();
  const locks = {
    async request(name: string, options: { ifAvailable?: boolean }, callback: LockCallback) {
      if (held.has(name)) {
        if (options.ifAvailable) return callback(null);
        throw new Error('this shim only grants free locks');
      }
      held.add(name);
      try {
        return await callback({ name });
      } finally {
        held.delete(name);
      }
    },
  };
  Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  return {
    /** Another window takes the lock until the returned release is called. */
    hold(name: string) {
      held.add(name);
      return () => held.delete(name);
    },
    remove() {
      Reflect.deleteProperty(navigator, 'locks');
    },
  };
}

describe('one window sends at a time', () => {
  it.each([['tarvo-changes'], ['corvel-outbox']])('nothing is sent while another window holds %s', async (name) => {
    const locks = install_locks();
    try {
      mark_offline();
      await api.post(MEMBERS, { full_name: 'A' });
      mark_online();
      members_answer(ok);
      server.use(
        http.post(api_url(`/gyms/${GYM}/attendance/manual`), async ({ request }) => (await record(request), HttpResponse.json({ data: { status: 'granted' } }))),
      );
      await queue_checkin(entry({ id: 'entry-1' }));

      const release = locks.hold(name);
      await sync_now();
      const expect_paths = name === 'tarvo-changes' ? [`/gyms/${GYM}/attendance/manual`] : [MEMBERS];
      expect(seen.map((s) => s.path)).toEqual(expect_paths);

      release();
      await sync_now();
      expect(seen).toHaveLength(2);
      expect(await offline_db.outbox.all()).toEqual([]);
      expect((await gym_changes(GYM))[0].sentAt).toBeDefined();
    } finally {
      locks.remove();
    }
  });
});

describe('the sync loop', () => {
  let stop: (() => void) | null = null;
  afterEach(() => {
    stop?.();
    stop = null;
    vi.useRealTimers();
  });

  it('counts what is unsent for the sign-out question', async () => {
    server.use(http.post(api_url(MEMBERS), () => HttpResponse.error()));
    stop = start_offline_sync();
    expect(await count_unsent()).toBe(0);
    mark_offline();
    await api.post(MEMBERS, { full_name: 'A' });
    await queue_checkin(entry({ id: 'entry-1' }));
    server.use(http.post(api_url(`/gyms/${GYM}/attendance/manual`), () => HttpResponse.error()));
    expect(await count_unsent()).toBe(2);
  });

  it('pings while offline every 15 s and sends as soon as the server answers', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    mark_offline();
    await queue_checkin(entry({ id: 'entry-1' }));
    let server_up = false;
    const pings: number[] = [];
    server.use(
      http.get(api_url('/auth/me'), () => (pings.push(1), server_up ? HttpResponse.json({ data: { id: 1 } }) : HttpResponse.error())),
      http.post(api_url(`/gyms/${GYM}/attendance/manual`), async ({ request }) =>
        server_up ? (await record(request), HttpResponse.json({ data: { status: 'granted' } })) : HttpResponse.error(),
      ),
    );
    stop = start_offline_sync();
    await vi.waitFor(() => expect(outbox_counts.get().syncing).toBe(false));

    await vi.advanceTimersByTimeAsync(15_000);
    await vi.waitFor(() => expect(pings).toHaveLength(1));
    expect(seen).toEqual([]);

    server_up = true;
    await vi.advanceTimersByTimeAsync(15_000);
    await vi.waitFor(() => expect(seen.map((s) => s.key)).toEqual(['entry-1']));
    await vi.waitFor(async () => expect(await offline_db.outbox.all()).toEqual([]));
  });
});
