/**
 * Desk copy benchmark, in the page's own offline modules: a gym of 20,000
 * members and 60,000 memberships (with a year of payments, two months of
 * visits and the debts of one member in ten). Prints, in milliseconds:
 * - making the copy from the server's answer, sealing it and storing it,
 *   and reading it back (unseal) on a page that does not hold it;
 * - the first desk view built from it, then the members list answered
 *   offline from the view over a set of searches, filters, sorts and pages
 *   (p50, p99 and the slowest), each query run several times.
 * No figure is checked. The store is fake-indexeddb in jsdom: its writes
 * are slower than a browser's, the encryption is Node's WebCrypto.
 *
 *   cd web && npx vitest run --config ../bench/web/offline.config.ts
 * BENCH_MEMBERS and BENCH_RUNS change the size and the repeats.
 */
import { describe, it, vi } from 'vitest';
import type { DeskData } from '@/lib/offline/desk-copy';
import type { DeskCopy, Row } from '@/lib/offline/types';
import { seeded_random } from '@/testing/seeded-random';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const { full_desk_copy, load_desk_copy, forget_desk_copies } = await import('@/lib/offline/desk-copy');
const { write_sealed, seal } = await import('@/lib/offline/seal');
const { offline_db } = await import('@/lib/offline/db');
const { desk_view, desk_view_answer, forget_desk_view } = await import('@/lib/offline/desk-view');

const MEMBERS = Number(process.env.BENCH_MEMBERS ?? 20_000);
const RUNS = Math.max(1, Number(process.env.BENCH_RUNS ?? 5));
const GYM = '1';
const DAY = 86_400_000;
const now = Date.now();

const FIRST = ['Amel', 'Yacine', 'Nadia', 'Karim', 'Sofiane', 'Lina', 'Mehdi', 'Imène', 'Rym', 'Walid', 'Chérif', 'Sarah', 'Anis', 'Hanane', 'Élias'];
const LAST = ['Benali', 'Haddad', 'Cherif', 'Boudiaf', 'Mansouri', 'Zerrouki', 'Bouzid', 'Saïdi', 'Khelifi', 'Hamidi', 'Rahmani', 'Belkacem'];
const CARD = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const iso = (ms: number) => new Date(ms).toISOString();
const day = (ms: number) => iso(ms).slice(0, 10);

function desk_answer(count: number): DeskData {
  const r = seeded_random(16);
  const plans = Array.from({ length: 8 }, (_, i) => ({
    id: `plan-${i}`, name: `Plan ${i}`, price: 1500 + 500 * i, duration_days: 30 * (1 + (i % 3)), sessions_limit: i % 4 === 0 ? 12 : null,
    is_active: true, deleted: false, sort_order: i, allowed_days: null, time_slots: null, weekly_limit: null, section_ids: null,
  }));
  const groups = Array.from({ length: 6 }, (_, i) => ({ id: `group-${i}`, name: `Group ${i}`, capacity: 40, is_active: true, deleted: false, sort_order: i }));
  const members: Row[] = [];
  const memberships: Row[] = [];
  const payments: Row[] = [];
  const checkins: Row[] = [];
  const debts: Row[] = [];
  for (let i = 0; i < count; i++) {
    const id = `member-${i}`;
    const created = now - r.int(900) * DAY;
    members.push({
      id, gym_id: 1, member_number: i + 1, full_name: `${r.pick(FIRST)} ${r.pick(LAST)} ${i}`,
      phone: `+2136${String(10_000_000 + r.int(89_999_999))}`, gender: r.next() < 0.5 ? 'male' : 'female', date_of_birth: null,
      guardian_name: null, guardian_phone: null, license_number: null, license_expires_on: null,
      medical_expires_on: r.next() < 0.2 ? day(now + (r.int(120) - 60) * DAY) : null, notes: null,
      checkin_code: null, document_issues: [], photo: null, card_code: Array.from({ length: 12 }, () => r.pick([...CARD])).join(''),
      badge_number: r.next() < 0.3 ? String(1_000_000 + i) : null, device_pin: null, status: r.next() < 0.03 ? 'blocked' : 'active',
      has_app: r.next() < 0.2, joined_at: iso(created), last_checkin_at: iso(now - r.int(60) * DAY), checkins_count: r.int(200), created_at: iso(created),
    });
    // Three memberships each: two that ended, and one running, ended or upcoming.
    let start = created;
    for (let k = 0; k < 3; k++) {
      const plan = r.pick(plans);
      const end = start + (plan.duration_days - 1) * DAY;
      const last = k === 2;
      const running_start = last ? now - r.int(40) * DAY : start;
      const s = last ? running_start : start;
      const e = last ? running_start + (plan.duration_days - 1) * DAY : end;
      const paid = r.next() < 0.85 ? plan.price : Math.round(plan.price / 2);
      const membership_id = `ms-${i}-${k}`;
      memberships.push({
        id: membership_id, user_id: null, gym_id: 1, gym_member_id: id, plan_id: plan.id, group_id: r.next() < 0.2 ? r.pick(groups).id : null,
        start_date: day(s), end_date: day(e), status: r.next() < 0.02 ? 'canceled' : e < now ? 'expired' : 'active', payment_status: 'paid',
        payment_method: 'cash', amount_paid: paid, price: plan.price, discount_amount: 0, sessions_total: plan.sessions_limit,
        sessions_used: plan.sessions_limit ? r.int(plan.sessions_limit + 1) : 0, allowed_days: null, time_slots: null, weekly_limit: null,
        section_ids: null, visits_this_week: 0, notes: null, canceled_at: null, cancellation_reason: null, created_at: iso(s),
      });
      if (s > now - 365 * DAY) {
        payments.push({
          id: `pay-${i}-${k}`, gym_member_id: id, membership_id, amount: paid, currency: 'DZD', status: 'succeeded', payment_method: 'cash',
          description: `Membership: ${plan.name}`, paid_at: iso(s), recorded_by: null, created_at: iso(s),
        });
      }
      if (last && paid < plan.price) {
        debts.push({
          id: `debt-${i}`, gym_member_id: id, amount: plan.price - paid, remaining: plan.price - paid, paid_amount: 0,
          description: `Membership: ${plan.name}`, membership: { id: membership_id, plan_name: plan.name }, created_by: null, settled_at: null, created_at: iso(s),
        });
      }
      start = end + DAY;
    }
    for (let v = r.int(4); v > 0; v--) {
      checkins.push({
        id: `visit-${i}-${v}`, gym_member_id: id, membership_id: `ms-${i}-2`, checked_in_at: iso(now - r.int(59) * DAY - r.int(DAY)),
        method: 'card', method_label: 'Card', is_voided: false, voided_at: null, void_reason: null, recorded_by: null,
      });
    }
  }
  return {
    generated_at: iso(now), partial: false,
    gym: { id: 1, name: 'Iron Club Oran', code: 'IRN1', logo: null, phone: null, timezone: 'Africa/Algiers', currency: 'DZD', next_member_number: count },
    plans, groups, debts, drop_in_types: [], members, memberships, payments, checkins, drop_ins: [],
    removed: { members: [], memberships: [] },
  } as DeskData;
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

function figures(times: number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const f = (ms: number) => ms.toFixed(1);
  return `p50 ${f(quantile(sorted, 0.5))} ms, p99 ${f(quantile(sorted, 0.99))} ms, slowest ${f(sorted.at(-1)!)} ms (${times.length} runs)`;
}

async function timed<T>(work: () => Promise<T> | T): Promise<[number, T]> {
  const started = performance.now();
  const value = await work();
  return [performance.now() - started, value];
}

const QUERIES: Record<string, unknown>[] = [
  {},
  { page: 2 },
  { page: 400 },
  { per_page: 100, page: 50 },
  { q: 'nadia' },
  { q: 'benali' },
  { q: 'imene' },
  { q: 'cherif 12' },
  { q: '4321' },
  { q: '0661 23 45 67' },
  { q: 'ABCDEFGH2345' },
  { status: 'blocked' },
  { membership_state: 'active' },
  { membership_state: 'expiring' },
  { membership_state: 'expired' },
  { membership_state: 'none' },
  { has_debt: '1' },
  { has_debt: '1', sort: 'balance' },
  { ends_from: day(now), ends_to: day(now + 14 * DAY) },
  { documents: 'expiring' },
  { sort: 'name' },
  { sort: 'number' },
  { sort: 'last_visit' },
  { sort: 'end_asc' },
  { sort: 'end_desc', page: 3 },
  { sort: 'start_desc', membership_state: 'active' },
  { q: 'karim', sort: 'name', membership_state: 'active' },
];

describe('desk copy', () => {
  it(`of ${MEMBERS} members`, async () => {
    const answer = desk_answer(MEMBERS);
    const rows = (name: keyof DeskData) => (answer[name] as unknown[]).length;
    const size = new TextEncoder().encode(JSON.stringify({ data: answer })).length;
    console.log(
      `bench desk copy: ${rows('members')} members, ${rows('memberships')} memberships, ${rows('payments')} payments, ` +
        `${rows('checkins')} visits, ${rows('debts')} debts; answer ${(size / 1_048_576).toFixed(1)} MiB of JSON`,
    );

    // The key is made on the first seal; keep that out of the figures.
    await seal({ warm: true });
    const make: number[] = [];
    const sealing: number[] = [];
    const storing: number[] = [];
    const total: number[] = [];
    const reading: number[] = [];
    let copy: DeskCopy | null = null;
    for (let run = 0; run < RUNS; run++) {
      const [t_make, made] = await timed(() => full_desk_copy(GYM, answer, Date.now()));
      const [t_seal, sealed] = await timed(() => seal(made));
      const [t_store] = await timed(() => offline_db.kv.put(sealed, `mirror:${GYM}`));
      // The module's own path (seal then put), as the refresh runs it.
      const [t_total] = await timed(async () => {
        const fresh = full_desk_copy(GYM, answer, Date.now());
        await write_sealed(`mirror:${GYM}`, fresh);
      });
      forget_desk_copies();
      const [t_read, loaded] = await timed(() => load_desk_copy(GYM));
      make.push(t_make);
      sealing.push(t_seal);
      storing.push(t_store);
      total.push(t_total);
      reading.push(t_read);
      copy = loaded;
    }
    if (!copy || Object.keys(copy.members).length !== MEMBERS) throw new Error('the stored copy did not come back whole');
    console.log(`bench desk copy: index the answer by id: ${figures(make)}`);
    console.log(`bench desk copy: seal (JSON + AES-GCM): ${figures(sealing)}`);
    console.log(`bench desk copy: store the sealed record: ${figures(storing)}`);
    console.log(`bench desk copy: seal and store: ${figures(total)}`);
    console.log(`goal\tdesk copy of ${MEMBERS} members, seal and store, p50\t\u2014\t${quantile([...total].sort((a, b) => a - b), 0.5).toFixed(1)} ms`);
    console.log(`bench desk copy: read back and unseal (page without it): ${figures(reading)}`);

    const built: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      forget_desk_view();
      built.push((await timed(() => desk_view(GYM)))[0]);
    }
    console.log(`bench desk view: first build from the copy: ${figures(built)}`);
    // What every offline answer pays before its own work: the view again,
    // its base kept (the changes and this PC's visits are read each time).
    const again: number[] = [];
    for (let run = 0; run < RUNS * 4; run++) again.push((await timed(() => desk_view(GYM)))[0]);
    console.log(`bench desk view: again, base kept: ${figures(again)}`);

    const path = `/gyms/${GYM}/members`;
    const all: number[] = [];
    const slowest: [number, string][] = [];
    let matched = 0;
    for (const params of QUERIES) {
      const times: number[] = [];
      for (let run = 0; run < RUNS; run++) {
        const [t, page] = await timed(() => desk_view_answer(path, params));
        times.push(t);
        if (run === 0) matched += (page as { meta: { total: number } }).meta.total > 0 ? 1 : 0;
      }
      all.push(...times);
      slowest.push([Math.max(...times), JSON.stringify(params)]);
    }
    console.log(`bench members list offline: ${QUERIES.length} queries (${matched} with rows): ${figures(all)}`);
    const sorted = [...all].sort((a, b) => a - b);
    console.log(`goal\tmembers list offline, ${MEMBERS} members, one query, p99\t\u2014\t${quantile(sorted, 0.99).toFixed(1)} ms`);
    slowest.sort((a, b) => b[0] - a[0]);
    console.log(`bench members list offline: slowest queries: ${slowest.slice(0, 3).map(([t, q]) => `${q} ${t.toFixed(1)} ms`).join(', ')}`);
  });
});
