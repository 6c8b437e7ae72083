import { beforeEach, describe, expect, it, vi } from 'vitest';
import { wipe_offline_store } from '@/lib/offline/db';
import { forget_rosters, store_roster } from '@/lib/offline/roster';
import { search_list, search_members_offline } from '@/lib/checkin/search';
import { algiers, GYM, member, membership, roster } from './test-kit';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const amina = member({ id: 'a', member_number: 12, full_name: 'Amina Benali', phone: '+213 555 12 34 56', card_code: 'CARDAB123456' });
const bilal = member({
  id: 'b',
  member_number: 7,
  full_name: 'Bilal Amrani',
  phone: '0661000000',
  card_code: null,
  memberships: [],
  latest_membership: {
    id: 'ms-next',
    plan_name: 'Yearly',
    group_name: null,
    start_date: '2026-03-13',
    end_date: '2027-03-12',
    sessions_total: null,
    sessions_remaining: null,
    sessions_exhausted: false,
  },
});
const gone = member({ id: 'g', full_name: 'Amina Archived', status: 'archived' });
const list = roster([amina, bilal, gone]);
const noon = algiers('2026-03-12', '12:00');

describe('searching the check-in list', () => {
  it.each([
    ['part of a name, any case', '  AMINA ', ['a']],
    ['a shared part of names', 'am', ['a', 'b']],
    ['the member number', '7', ['b']],
    ['a number that is only part of a member number', '1', []],
    ['not a member number written with leading zeros', '007', []],
    ['the last digits of a phone written another way', '0555123456', ['a']],
    ['fewer than 6 digits are no phone', '3456', []],
    ['the card code in lower case', 'cardab123456', ['a']],
  ])('finds by %s', (_name, text, ids) => {
    expect(search_list(list, text, noon).map((m) => m.id)).toEqual(ids);
  });

  it('stops at 8 members in list order', () => {
    const many = roster(Array.from({ length: 10 }, (_, n) => member({ id: `m${n}`, member_number: n + 100, full_name: `Sami ${n}` })));
    expect(search_list(many, 'sami', noon).map((m) => m.id)).toEqual(['m0', 'm1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7']);
  });

  it('shows the current membership, else the latest one', () => {
    const current = member({ memberships: [membership({ end_date: '2026-03-19' })] });
    const [shown] = search_list(roster([current]), 'amina', noon);
    expect(shown.current_membership).toMatchObject({ id: 'ms-1', plan: { name: 'Monthly' }, days_remaining: 7, is_expiring_soon: true });
    expect(shown.latest_membership).toBeNull();

    const [upcoming] = search_list(list, 'bilal', noon);
    expect(upcoming.current_membership).toBeNull();
    expect(upcoming.latest_membership).toMatchObject({ id: 'ms-next', plan: { name: 'Yearly' }, is_upcoming: true });
  });

  it("takes today as the gym's date, not the UTC one", () => {
    // 00:30 on 13 March in Algiers is still 12 March in UTC.
    const ends_12th = member({ memberships: [membership({ end_date: '2026-03-12' })] });
    const [shown] = search_list(roster([ends_12th]), 'amina', algiers('2026-03-13', '00:30'));
    expect(shown.current_membership).toBeNull();
  });
});

describe('searching without the server', () => {
  beforeEach(async () => {
    forget_rosters();
    await wipe_offline_store();
  });

  it('finds nobody without a list, and the stored list members with one', async () => {
    expect(await search_members_offline(GYM, 'amina')).toEqual([]);
    const { fetched_at: _f, clock_offset: _c, ...answer } = roster([amina, bilal]);
    await store_roster(GYM, answer, Date.now(), Date.now());
    expect((await search_members_offline(GYM, 'amina')).map((m) => m.id)).toEqual(['a']);
  });
});
