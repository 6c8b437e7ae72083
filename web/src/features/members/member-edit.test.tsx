import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { card_reader_settings } from '@/lib/reader';
import { box_state, c3_state, gate_list, type C3LastCard, type Driver } from '@/lib/gates';
import i18n from '@/lib/i18n';
import { member_fields_from_body } from '@/lib/offline/rules';
import type { DeskView } from '@/lib/offline/types';
import { api_url, server } from '@/testing/server';
import { MemberEditDialog } from './components/member-edit-dialog';
import type { MemberDetail, MemberDetailAnswer, MemberMembership } from './detail';
import { apply_plan, extend_end, membership_edit_values, swipe_offer } from './member-edit';
import { detail_member, detail_membership, GYM, plan, render_in_gym, serve_basics } from './test-kit';

const MEMBER = 'm-7';

/** Amina Kaci, member #7, with a phone and a check-in code. */
const amina = (patch: Partial<MemberDetail> = {}) =>
  detail_member({
    id: MEMBER,
    full_name: 'Amina Kaci',
    member_number: 7,
    phone: '0555123456',
    joined_at: '2026-01-10',
    checkin_code: '4821',
    gender: 'female',
    ...patch,
  });

/** Her running membership, four sessions used. */
const her_membership = (patch: Partial<MemberMembership> = {}) => detail_membership({ sessions_used: 4, ...patch });

type Sent = { method: string; path: string; body: Record<string, unknown> };

/** Serves the member's page data and records every write the dialog makes. */
function serve_member(answer: { member?: Partial<MemberDetail>; memberships?: MemberMembership[] } = {}, answers: Record<string, () => Response> = {}) {
  const detail: MemberDetailAnswer = {
    member: amina(answer.member),
    memberships: answer.memberships ?? [her_membership()],
    recent_checkins: [],
    payments: [],
  };
  const sent: Sent[] = [];
  const record =
    (method: string) =>
    async ({ request }: { request: Request }) => {
      const path = new URL(request.url).pathname.replace(`/api/v1/gyms/${GYM}`, '');
      sent.push({ method, path, body: (await request.json()) as Record<string, unknown> });
      return answers[path]?.() ?? HttpResponse.json({ data: null });
    };
  server.use(
    http.get(api_url(`/gyms/${GYM}/members/${MEMBER}`), () => HttpResponse.json({ data: detail })),
    http.get(api_url(`/gyms/${GYM}/sections`), () =>
      HttpResponse.json({
        data: [
          { id: 's1', name: 'Pool', counts_at_door: false, devices_count: 0, sport: null },
          { id: 's2', name: 'Ladies room', counts_at_door: false, devices_count: 0, sport: null },
        ],
      }),
    ),
    http.put(api_url(`/gyms/${GYM}/members/:member`), record('PUT')),
    http.put(api_url(`/gyms/${GYM}/members/:member/memberships/:membership`), record('PUT')),
  );
  return sent;
}

function open_dialog(membershipId?: string) {
  const changed = vi.fn();
  const view = render_in_gym(<MemberEditDialog memberId={MEMBER} membershipId={membershipId} open onOpenChange={changed} />);
  return { changed, ...view };
}

const save = () => userEvent.click(screen.getByRole('button', { name: 'Save' }));
const field = (label: string | RegExp) => screen.getByLabelText(label);
async function retype(label: string | RegExp, text: string) {
  await userEvent.clear(field(label));
  if (text) await userEvent.type(field(label), text);
}

beforeEach(() => serve_basics({ plans: [plan(), plan({ id: 'p30', name: 'Thirty days', price: 2500, duration_days: 30, sessions_limit: 12, section_ids: ['s1'] })] }));

describe('member edit dialog: what a save sends', () => {
  it.each([
    {
      case: 'only the phone changed: one PUT with the phone alone',
      edit: () => retype('Phone', '0770 11 22 33'),
      sent: [{ path: `/members/${MEMBER}`, body: { phone: '0770 11 22 33' } }],
    },
    {
      case: 'the phone cleared: sent as null',
      edit: () => retype('Phone', ''),
      sent: [{ path: `/members/${MEMBER}`, body: { phone: null } }],
    },
    {
      case: 'the check-in code emptied: sent as empty text',
      edit: () => retype(/Check-in code/, ''),
      sent: [{ path: `/members/${MEMBER}`, body: { checkin_code: '' } }],
    },
    {
      case: 'only the end date moved on by 7 days: the membership PUT alone',
      edit: () => userEvent.click(screen.getByRole('button', { name: '+7 days' })),
      sent: [{ path: `/members/${MEMBER}/memberships/ms-1`, body: { end_date: '2027-01-07' } }],
    },
    {
      case: 'both parts changed: the member first, then the membership',
      edit: async () => {
        await userEvent.selectOptions(field('Account'), 'blocked');
        await retype(/Sessions$/, '20');
      },
      sent: [
        { path: `/members/${MEMBER}`, body: { status: 'blocked' } },
        { path: `/members/${MEMBER}/memberships/ms-1`, body: { sessions_total: 20 } },
      ],
    },
    {
      case: 'the same sections ticked again in another order: nothing to send',
      memberships: [her_membership({ section_ids: ['s2', 's1'] })],
      edit: async () => {
        await userEvent.click(await screen.findByRole('button', { name: 'Pool' }));
        await userEvent.click(screen.getByRole('button', { name: 'Pool' }));
      },
      sent: [],
    },
    { case: 'nothing changed: no call at all', edit: async () => undefined, sent: [] },
  ])('$case', async ({ memberships, edit, sent: expected }) => {
    const sent = serve_member({ memberships });
    const success = vi.spyOn(toast, 'success');
    const { changed } = open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await edit();
    await save();
    await waitFor(() => expect(changed).toHaveBeenCalledWith(false));
    expect(sent.map(({ path, body }) => ({ path, body }))).toEqual(expected);
    if (expected.length > 0) expect(success).toHaveBeenCalledWith('Changes saved');
    else expect(success).not.toHaveBeenCalled();
  });

  it('refuses a check-in code of 1 to 3 digits under the field and sends nothing', async () => {
    const sent = serve_member();
    const { changed } = open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await retype(/Check-in code/, '12a3');
    expect(field(/Check-in code/)).toHaveValue('123');
    await save();
    expect(field(/Check-in code/)).toHaveAccessibleDescription('The check-in code is 4 digits.');
    expect(sent).toEqual([]);
    expect(changed).not.toHaveBeenCalled();
  });

  it('refuses an end date before the start date under the field and sends nothing', async () => {
    const sent = serve_member();
    open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await userEvent.clear(field('End date'));
    await userEvent.type(field('End date'), '2026-11-30');
    await save();
    expect(field('End date')).toHaveAccessibleDescription('The end date is before the start date.');
    expect(sent).toEqual([]);
  });

  it('an emptied code, queued offline, clears the code on this PC too', () => {
    const view = { members: { [MEMBER]: { id: MEMBER, checkin_code: '4821' } }, today: '2026-12-16' } as unknown as DeskView;
    expect(member_fields_from_body(view, { checkin_code: '' }, MEMBER)).toEqual({ checkin_code: null });
  });
});

describe('member edit dialog: failures', () => {
  const refused = (errors: Record<string, string[]>) => () => HttpResponse.json({ message: 'The given data was invalid.', errors }, { status: 422 });

  it('a refused member update sends no membership update and shows its error in the personal part', async () => {
    const sent = serve_member({}, { [`/members/${MEMBER}`]: refused({ checkin_code: ['Another member already has this code.'] }) });
    const failure = vi.spyOn(toast, 'error');
    const { changed, client } = open_dialog();
    const refetch = vi.spyOn(client, 'invalidateQueries');
    await screen.findByRole('heading', { name: 'Subscription' });
    await retype(/Check-in code/, '1111');
    await retype(/Sessions$/, '20');
    await save();

    const personal = screen.getByRole('region', { name: 'Personal information' });
    await waitFor(() => expect(within(personal).getByLabelText(/Check-in code/)).toHaveAccessibleDescription('Another member already has this code.'));
    expect(sent.map((s) => s.path)).toEqual([`/members/${MEMBER}`]);
    expect(failure).not.toHaveBeenCalled();
    expect(changed).not.toHaveBeenCalled();
    expect(refetch).toHaveBeenCalledWith({ queryKey: ['member', GYM, MEMBER] });
  });

  it('a refused membership update after a saved member update: the error in the subscription part, then a retry sends only the membership', async () => {
    let refuse = true;
    const sent = serve_member(
      {},
      {
        [`/members/${MEMBER}/memberships/ms-1`]: () => (refuse ? refused({ sessions_total: ['At least 1 session.'] })() : HttpResponse.json({ data: null })),
      },
    );
    const { changed } = open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await retype('Phone', '0770112233');
    await retype(/Sessions$/, '20');
    await save();

    const subscription = screen.getByRole('region', { name: 'Subscription' });
    await waitFor(() => expect(within(subscription).getByLabelText(/Sessions$/)).toHaveAccessibleDescription('At least 1 session.'));
    refuse = false;
    await save();
    await waitFor(() => expect(changed).toHaveBeenCalledWith(false));
    expect(sent.map((s) => s.path)).toEqual([`/members/${MEMBER}`, `/members/${MEMBER}/memberships/ms-1`, `/members/${MEMBER}/memberships/ms-1`]);
  });

  it('a failure without field errors is told in a toast and keeps the dialog open', async () => {
    serve_member({}, { [`/members/${MEMBER}`]: () => HttpResponse.json({ message: 'This member was archived meanwhile.' }, { status: 409 }) });
    const failure = vi.spyOn(toast, 'error');
    const { changed } = open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await retype('Full name', 'Amina Kaci-Benali');
    await save();
    await waitFor(() => expect(failure).toHaveBeenCalled());
    expect(within(screen.getByRole('dialog')).queryByRole('alert')).toBeNull();
    expect(changed).not.toHaveBeenCalled();
  });
});

describe('member edit dialog: the subscription part', () => {
  it.each([
    { paid: 2500, price: '2000', hint: 'Paid so far: 2,500 DA · 500 DA given back to the member: it leaves the revenue' },
    { paid: 1500, price: '2000', hint: 'Paid so far: 1,500 DA · 1,000 DA less to pay' },
    { paid: 3000, price: '3500', hint: 'Paid so far: 3,000 DA · 500 DA more to pay (added to their debt)' },
    { paid: 3000, price: '', hint: 'Paid so far: 3,000 DA' },
  ])('price 3000 → "$price" with $paid paid: "$hint"', async ({ paid, price, hint }) => {
    serve_member({ memberships: [her_membership({ price: 3000, amount_paid: paid })] });
    open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    await retype('Price (DA)', price);
    expect(field('Price (DA)')).toHaveAccessibleDescription(hint);
  });

  it('a chosen plan fills length, sessions, price and sections, and says so', async () => {
    serve_member({ memberships: [her_membership({ start_date: '2024-02-01', end_date: '2024-02-29' })] });
    open_dialog();
    const plan_choice = await screen.findByLabelText('Plan');
    await waitFor(() => expect(within(plan_choice).getAllByRole('option')).toHaveLength(3));
    await userEvent.selectOptions(plan_choice, 'p30');
    expect(field('End date')).toHaveValue('2024-03-02');
    expect(field(/Sessions$/)).toHaveValue(12);
    expect(field('Price (DA)')).toHaveValue(2500);
    expect(await screen.findByRole('button', { name: 'Pool', pressed: true })).toBeInTheDocument();
    expect(screen.getByText("The plan's length, sessions and price were filled in. Check them before saving.")).toBeInTheDocument();
  });

  it('edits the requested membership, lists the others but not a canceled one, and offers adding one when none is left', async () => {
    serve_member({
      memberships: [
        her_membership({ id: 'ms-3', status: 'canceled', plan: { name: 'Canceled plan' } }),
        her_membership({ id: 'ms-2', plan: null, plan_id: null, start_date: '2027-01-01', end_date: '2027-01-31', status: 'pending', is_upcoming: true }),
        her_membership(),
      ],
    });
    open_dialog('ms-2');
    const which = await screen.findByLabelText('Subscription to edit');
    expect(which).toHaveValue('ms-2');
    expect(
      within(which)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Custom · 1 Jan 2027 → 31 Jan 2027', 'Monthly · 1 Dec 2026 → 31 Dec 2026']);
    expect(screen.getByText('Starts soon')).toBeInTheDocument();
    await userEvent.selectOptions(which, 'ms-1');
    expect(screen.getByText('15 days left')).toBeInTheDocument();
  });

  it('a member without an editable subscription is offered to add one', async () => {
    serve_member({ memberships: [her_membership({ status: 'canceled' })] });
    open_dialog();
    expect(await screen.findByText('This member has no subscription to edit.')).toBeInTheDocument();
    expect(screen.queryByLabelText('Price (DA)')).toBeNull();
  });
});

describe('calendar days on dates', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });
  const values = membership_edit_values(her_membership({ start_date: '2024-02-01', end_date: '2024-12-28' }));

  it.each(['Pacific/Kiritimati', 'Pacific/Pago_Pago'])('a 30-day plan from 1 Feb 2024 ends on 2 Mar 2024, and 28 Dec 2024 + 7 is 4 Jan 2025, in %s', (tz) => {
    process.env.TZ = tz;
    expect(apply_plan(values, plan({ duration_days: 30 })).end_date).toBe('2024-03-02');
    expect(extend_end(values, 7).end_date).toBe('2025-01-04');
  });
});

function gate_with(driver: Driver): void {
  gate_list.set(GYM, [{ id: 'g1', name: 'Turnstile', driver, pulseMs: 1000, desk: false, fingerprint: 'none' }]);
}
function c3_gate(): void {
  gate_with({ kind: 'c3', host: '10.0.0.5', port: 4370, password: '', door: 1 });
}
function reader_on(): void {
  card_reader_settings.set({ enabled: true });
}

describe('the RFID card number field', () => {
  const gate_hint: string = i18n.t('members.badgeNumberHint');
  const reader_hint: string = i18n.t('members.badgeNumberReaderHint');
  type Case = { case: string; member?: Partial<MemberDetail>; setup(): void; shown: string | null };
  it.each<Case>([
    { case: 'no card gate, no reader, no card', setup: () => undefined, shown: null },
    { case: 'a C3 gate', setup: c3_gate, shown: gate_hint },
    { case: 'a web box gate', setup: () => gate_with({ kind: 'web_box', host: '10.0.0.9', port: 80, openPath: '/open' }), shown: gate_hint },
    { case: 'only a relay gate', setup: () => gate_with({ kind: 'modbus', host: '10.0.0.7', port: 502, unit: 1, coil: 0 }), shown: null },
    { case: 'the desk reader on', setup: reader_on, shown: reader_hint },
    { case: 'a card already given', member: { badge_number: '42' }, setup: () => undefined, shown: gate_hint },
  ])('$case', async ({ member, setup, shown }) => {
    setup();
    serve_member({ member });
    open_dialog();
    await screen.findByRole('heading', { name: 'Subscription' });
    const card = screen.queryByLabelText(/RFID card number/);
    if (shown === null) expect(card).toBeNull();
    else expect(card).toHaveAccessibleDescription(shown);
  });
});

describe('the card just swiped', () => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const seen = (minutes_ago: number, card = '8106606', member: string | null = null) => ({ card, at: now - minutes_ago * 60_000, member });

  it.each([
    { case: 'a swipe 4 minutes old', swipes: [seen(4)], field: '', offered: '8106606' },
    { case: 'a swipe 6 minutes old', swipes: [seen(6)], field: '', offered: null },
    { case: 'the card already in the field', swipes: [seen(1)], field: '8106606', offered: null },
    { case: 'the card in the field written with leading zeros', swipes: [seen(1)], field: '0008106606', offered: null },
    { case: 'the newer of the panel and the box', swipes: [seen(3, '111'), seen(1, '222')], field: '111', offered: '222' },
    { case: 'an old newer swipe hides nothing older', swipes: [seen(7, '111'), null], field: '', offered: null },
  ])('$case: $offered', ({ swipes, field, offered }) => {
    expect(swipe_offer(swipes, field, now)?.card ?? null).toBe(offered);
  });

  afterEach(() => {
    c3_state.set({ last: null });
    box_state.set({ last: null });
  });

  it('fills the card number from the swipe and then stops offering it', async () => {
    const sent = serve_member();
    const last: C3LastCard = { panel: 'p', card: '8106606', door: 1, at: Date.now() - 60_000, member: 'Karim Ziani' };
    act(() => c3_state.set({ last }));
    c3_gate();
    open_dialog();
    const offer = await screen.findByRole('button', { name: 'Use the card just swiped: 8106606 · Karim Ziani' });
    await userEvent.click(offer);
    expect(field(/RFID card number/)).toHaveValue('8106606');
    expect(screen.queryByRole('button', { name: /Use the card just swiped/ })).toBeNull();
    await save();
    await waitFor(() => expect(sent.map((s) => s.body)).toEqual([{ badge_number: '8106606' }]));
  });
});
