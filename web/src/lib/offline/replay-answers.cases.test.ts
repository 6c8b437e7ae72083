import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { mark_online } from '@/lib/online';
import { api_url, server } from '@/testing/server';
import { change_counts, gym_changes, put_change, recount_changes } from './changes';
import { offline_db, wipe_offline_store } from './db';
import { outbox_counts, queue_checkin } from './outbox';
import { offline_results } from './results';
import { send_changes, send_outbox } from './sync';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

vi.mock('sonner', () => ({ toast: { error: vi.fn() } }));

/**
 * The replays' shared cases (tests/cases/replay-answers.json; the gym
 * server checks the same file against what its idempotency layer stores):
 * every answer is given to a queued change and to a kept check-in, and each
 * is either kept to be sent again under the same key or settled as refused.
 */

type Answer = { name: string; status: number | null; code: string | null; desk: 'try_later' | 'refused' };

const { answers } = JSON.parse(readFileSync(resolve(__dirname, '../../../../tests/cases/replay-answers.json'), 'utf8')) as { answers: Answer[] };

const GYM = '4';
const AT = '2026-03-10T08:00:00.000Z';
const DEBTS = `/gyms/${GYM}/members/m1/debts`;
const CHECKIN = `/gyms/${GYM}/attendance/manual`;

const server_message = (answer: Answer) => `Answered: ${answer.name}.`;

/** Answers `path` with the case's answer, then with `after`; notes the key of every request. */
function answer_with(path: string, answer: Answer, after: () => Response): string[] {
  const keys: string[] = [];
  server.use(
    http.post(api_url(path), ({ request }) => {
      keys.push(request.headers.get('Idempotency-Key') ?? '');
      if (keys.length > 1) return after();
      if (answer.status === null) return HttpResponse.error();
      return HttpResponse.json({ message: server_message(answer), code: answer.code, errors: {}, data: null }, { status: answer.status });
    }),
  );
  return keys;
}

beforeEach(async () => {
  vi.clearAllMocks();
  await wipe_offline_store();
  outbox_counts.set({ pending: 0, waiting: 0, syncing: false, problems: 0 });
  change_counts.set({ pending: 0, stuck: 0, syncing: false });
  mark_online();
});

it('covers every answer the desk must tell apart', () => {
  const statuses = new Set(answers.map((answer) => answer.status));
  for (const status of [null, 401, 402, 408, 409, 419, 423, 425, 426, 429, 500]) expect(statuses).toContain(status);
  expect(answers.filter((answer) => answer.status === 409).map((answer) => answer.desk)).toEqual(expect.arrayContaining(['try_later', 'refused']));
});

describe('a queued change', () => {
  it.each(answers)('answered $name ($status $code): $desk', async (answer) => {
    await put_change({
      id: 'change-1',
      gymId: GYM,
      method: 'post',
      url: DEBTS,
      body: { id: 'd1', amount: 500 },
      label: 'Debt · Amina',
      at: AT,
      seq: 1,
      effects: [],
      memberIds: ['m1'],
    });
    await recount_changes();
    const keys = answer_with(DEBTS, answer, () => HttpResponse.json({ data: { debts: [] } }));

    expect(await send_changes()).toEqual([]);

    if (answer.desk === 'try_later') {
      const [kept] = await gym_changes(GYM);
      expect(kept).toMatchObject({ id: 'change-1', attempts: 1 });
      expect(kept.sentAt).toBeUndefined();
      expect(change_counts.get()).toMatchObject({ pending: 1 });
      expect(await offline_results()).toEqual([]);
      expect(outbox_counts.get().problems).toBe(0);
      // The next run sends it again under the same key, and it goes through.
      expect(await send_changes()).toEqual([GYM]);
      expect(keys).toEqual(['change-1', 'change-1']);
      expect((await gym_changes(GYM))[0].sentAt).toBeDefined();
    } else {
      expect(await gym_changes(GYM)).toEqual([]);
      expect(change_counts.get()).toMatchObject({ pending: 0 });
      expect(await offline_results()).toEqual([
        expect.objectContaining({ id: 'change-1', gymId: GYM, label: 'Debt · Amina', status: 'failed', message: server_message(answer), seen: false }),
      ]);
      expect(outbox_counts.get().problems).toBe(1);
      await send_changes();
      expect(keys).toEqual(['change-1']);
    }
  });
});

describe('a kept check-in the desk let in', () => {
  it.each(answers)('answered $name ($status $code): $desk', async (answer) => {
    await queue_checkin({ id: 'entry-1', gymId: GYM, kind: 'manual', payload: null, memberId: 'm1', at: AT, label: 'Amina B.', instant: true });
    const keys = answer_with(CHECKIN, answer, () => HttpResponse.json({ data: { status: 'granted' } }));

    await send_outbox();

    if (answer.desk === 'try_later') {
      expect(await offline_db.outbox.all()).toEqual([expect.objectContaining({ id: 'entry-1' })]);
      expect(await offline_results()).toEqual([]);
      expect(outbox_counts.get()).toMatchObject({ pending: 1, problems: 0 });
      expect(toast.error).not.toHaveBeenCalled();
      expect(await send_outbox()).toEqual([GYM]);
      expect(keys).toEqual(['entry-1', 'entry-1']);
      expect(await offline_db.outbox.all()).toEqual([]);
    } else {
      expect(await offline_db.outbox.all()).toEqual([]);
      expect(await offline_results()).toEqual([
        expect.objectContaining({ id: 'entry-1', gymId: GYM, label: 'Amina B.', status: 'failed', message: server_message(answer), seen: false }),
      ]);
      expect(outbox_counts.get().problems).toBe(1);
      expect(toast.error).toHaveBeenCalledWith(i18n.t('offline.instantRefused', { name: 'Amina B.' }), {
        description: server_message(answer),
        duration: 15_000,
      });
      await send_outbox();
      expect(keys).toEqual(['entry-1']);
    }
  });
});
