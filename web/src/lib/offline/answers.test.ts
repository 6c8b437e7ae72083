import { describe, expect, it } from 'vitest';
import { membership_answer, paginate, zone_parts } from './answers';
import { desk_copy } from './desk-view.test-kit';
import type { DeskView, Row } from './types';

const rows = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

describe('paginate', () => {
  it.each([
    ['page 9 of 30 rows at 25 a page is the last page', 30, { page: '9' }, 25, { current_page: 2, last_page: 2, per_page: 25, total: 30, from: 26, to: 30 }],
    ['the first page by default', 30, {}, 25, { current_page: 1, last_page: 2, per_page: 25, total: 30, from: 1, to: 25 }],
    ['a page below 1 is page 1', 30, { page: '-3' }, 25, { current_page: 1, last_page: 2, per_page: 25, total: 30, from: 1, to: 25 }],
    ['at most 100 a page', 150, { per_page: 500 }, 25, { current_page: 1, last_page: 2, per_page: 100, total: 150, from: 1, to: 100 }],
    ['at least 1 a page', 3, { per_page: '0', page: 3 }, 25, { current_page: 3, last_page: 3, per_page: 1, total: 3, from: 3, to: 3 }],
    ['an empty text is no value', 30, { per_page: '', page: '' }, 15, { current_page: 1, last_page: 2, per_page: 15, total: 30, from: 1, to: 15 }],
    ['no rows: one empty page', 0, { page: 4 }, 30, { current_page: 1, last_page: 1, per_page: 30, total: 0, from: null, to: null }],
  ])('%s', (_what, count, params, per_page, meta) => {
    const answer = paginate(rows(count), params, per_page);
    expect(answer.meta).toEqual(meta);
    expect(answer.data).toEqual(meta.from === null ? [] : rows(count).slice(meta.from - 1, meta.to ?? 0));
    expect(answer.links).toEqual({ next: null, prev: null });
  });
});

describe('membership_answer', () => {
  const view = { mirror: desk_copy({}), today: '2026-03-15' } as unknown as DeskView;
  const membership = (extra: Partial<Row>): Row => ({
    id: 'ms',
    status: 'active',
    start_date: '2026-03-01',
    end_date: '2026-03-31',
    sessions_total: null,
    sessions_used: 0,
    plan_id: null,
    group_id: null,
    ...extra,
  });

  it.each([
    ['running', {}, { is_active: true, days_remaining: 16, is_expiring_soon: false, is_upcoming: false, sessions_remaining: null }],
    ['on its last day', { end_date: '2026-03-15' }, { is_active: true, days_remaining: 0, is_expiring_soon: true }],
    ['ending in 7 days', { end_date: '2026-03-22' }, { is_active: true, days_remaining: 7, is_expiring_soon: true }],
    ['ended', { end_date: '2026-03-14' }, { is_active: false, days_remaining: 0, is_expiring_soon: false }],
    ['starting tomorrow', { start_date: '2026-03-16' }, { is_active: false, is_upcoming: true, days_remaining: 16 }],
    ['used up', { sessions_total: 8, sessions_used: 9 }, { is_active: false, sessions_remaining: 0 }],
    ['canceled', { status: 'canceled' }, { is_active: false, is_upcoming: false }],
    ['with dates as timestamps', { end_date: '2026-03-20T00:00:00.000000Z' }, { is_active: true, days_remaining: 5 }],
  ])('%s', (_what, extra, expected) => {
    expect(membership_answer(view, membership(extra))).toMatchObject(expected);
  });
});

describe('zone_parts', () => {
  it.each([
    [Date.parse('2026-03-14T23:30:00Z'), 'Africa/Algiers', { date: '2026-03-15', hour: 0 }],
    [Date.parse('2026-03-14T22:30:00Z'), 'Africa/Algiers', { date: '2026-03-14', hour: 23 }],
    [Date.parse('2026-03-14T22:30:00Z'), 'Not/AZone', zone_parts(Date.parse('2026-03-14T22:30:00Z'), null)],
  ])('%s in %s', (ms, zone, expected) => {
    expect(zone_parts(ms, zone)).toEqual(expected);
  });
});
