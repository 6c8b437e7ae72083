import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editor_status, NOT_CONFIGURED } from '@/lib/editor';
import type { Ability } from '@/lib/auth/types';
import { api_url, server } from '@/testing/server';
import MemberPage from './components/member-page';
import type { MemberDetail, MemberDetailAnswer, MemberMembership } from './detail';
import { detail_member, detail_membership, GYM, membership as summary, render_in_gym, serve_basics, toast_text } from './test-kit';

const MEMBER = `/gyms/${GYM}/members/m-1`;

// The dialogs and cards other parts of the feature own stand in here as
// markers that show what the page handed them.
vi.mock('./components/member-edit-dialog', () => ({
  MemberEditDialog: ({ membershipId, open }: { membershipId?: string | null; open: boolean }) =>
    open ? <p data-testid="edit-dialog">{`edit ${membershipId ?? 'current'}`}</p> : null,
}));
vi.mock('./components/renew-dialog', () => ({
  RenewDialog: ({ member, open }: { member: MemberDetail; open: boolean }) => (open ? <p data-testid="renew-dialog">{`renew ${member.id}`}</p> : null),
}));
vi.mock('./components/cancel-membership-dialog', () => ({
  CancelMembershipDialog: ({ membership }: { membership: MemberMembership | null }) =>
    membership ? <p data-testid="cancel-dialog">{`cancel ${membership.id}`}</p> : null,
}));
vi.mock('./components/debts-card', () => ({ DebtsCard: () => null }));
vi.mock('./components/change-member-photo', () => ({ ChangeMemberPhoto: () => null }));
/** The face card the page is given: it shows what the page hands it. */
const face_card = ({ gymId, member, face }: { gymId: string; member: unknown; face: unknown }) => (
  <p data-testid="face-card">{JSON.stringify({ gymId, member, face })}</p>
);

/** Yacine as his page shows him: member #12 with a phone and 8 visits. */
const a_member = (patch: Partial<MemberDetail> = {}) =>
  detail_member({ member_number: 12, phone: '0555 12 34 56', joined_at: '2026-01-10', checkins_count: 8, ...patch });

/** Serves the member's page: the detail answer, counting its reads, and the fingerprint card with no terminal. */
function serve_member(answer: Partial<MemberDetailAnswer> & { member?: MemberDetail } = {}) {
  const reads = { count: 0 };
  const body: MemberDetailAnswer = { member: a_member(), memberships: [], recent_checkins: [], payments: [], ...answer };
  server.use(
    http.get(api_url(MEMBER), () => {
      reads.count++;
      return HttpResponse.json({ data: body });
    }),
    http.get(api_url(`${MEMBER}/device`), () => HttpResponse.json({ data: { pin: null, devices: [] } })),
  );
  return reads;
}

async function open_page(abilities: Ability[] = ['manage_members']) {
  const view = render_in_gym(<MemberPage faceCard={face_card} />, { abilities, path: `/g/${GYM}/members/m-1` });
  await screen.findByRole('heading', { level: 1, name: 'Yacine Brahimi' });
  return view;
}

async function open_more() {
  await userEvent.click(screen.getByRole('button', { name: 'Member' }));
  return screen.findByRole('menu');
}

beforeEach(() => serve_basics());
afterEach(() => editor_status.set({ [GYM]: NOT_CONFIGURED }));

describe('member page', () => {
  it('fills the sessions bar at most to the end when more sessions were used than bought', async () => {
    const running = detail_membership({ id: 'ms-run', sessions_total: 12, sessions_used: 15 });
    serve_member({ member: a_member({ current_membership: summary({ id: 'ms-run' }) }), memberships: [running] });
    await open_page();
    const bar = screen.getByRole('progressbar', { name: 'Sessions used' });
    expect(bar).toHaveAttribute('aria-valuenow', '100');
    expect(bar.firstElementChild).toHaveStyle({ width: '100%' });
    expect(screen.getByText('15 / 12')).toBeInTheDocument();
  });

  it('shows the sports of the running and coming memberships only, once each', async () => {
    serve_member({
      memberships: [
        detail_membership({ id: 'a', plan: { name: 'Judo kids', sport: 'judo' } }),
        detail_membership({ id: 'b', plan: { name: 'Judo adults', sport: 'judo' } }),
        detail_membership({ id: 'c', plan: { name: 'Padel', sport: 'padel' }, is_active: false, is_upcoming: true }),
        detail_membership({ id: 'd', plan: { name: 'Boxing', sport: 'boxing' }, status: 'expired', is_active: false }),
        detail_membership({ id: 'e', plan: { name: 'Yoga', sport: 'yoga' }, status: 'canceled', is_active: false, is_upcoming: true }),
      ],
    });
    await open_page();
    // The page's header: the back link to the list and, beside it, the member's photo, name, badges and facts.
    const header = screen.getByRole('link', { name: 'Members' }).parentElement!;
    expect(header).toContainElement(screen.getByRole('heading', { level: 1 }));
    expect(
      within(header)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(expect.arrayContaining(['Judo', 'padel']));
    expect(within(header).getAllByText('Judo')).toHaveLength(1);
    expect(within(header).queryByText('Boxing')).not.toBeInTheDocument();
    expect(within(header).queryByText('Yoga')).not.toBeInTheDocument();
  });

  it('offers a member without the app only to link it, and shows the link code in two halves', async () => {
    let issued = 0;
    const reads = serve_member({ member: a_member({ link_code_expires_at: '2026-12-18T10:00:00Z' }) });
    server.use(
      http.post(api_url(`${MEMBER}/link-code`), () => {
        issued++;
        return HttpResponse.json({ data: { code: 'K7PM3XQ9', expires_in_hours: 48 } });
      }),
    );
    await open_page();
    expect(screen.getByText(/^App code given · until/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'View ID card' })).not.toBeInTheDocument();
    expect(screen.queryByText('No ID card sent')).not.toBeInTheDocument();

    const menu = await open_more();
    expect(within(menu).queryByRole('menuitem', { name: 'Password reset code' })).not.toBeInTheDocument();
    expect(within(menu).queryByRole('menuitem', { name: 'Unlink the app' })).not.toBeInTheDocument();
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Link the app' }));

    const dialog = await screen.findByRole('dialog', { name: 'Link the app' });
    expect(within(dialog).getByText('K7PM-3XQ9')).toBeInTheDocument();
    expect(dialog).toHaveTextContent('48 hours');
    expect(issued).toBe(1);
    await waitFor(() => expect(reads.count).toBe(2));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('gives a member with the app a reset code after asking, and says when no ID card was sent', async () => {
    let issued = 0;
    serve_member({ member: a_member({ has_app: true, has_id_card: false }) });
    server.use(
      http.post(api_url(`${MEMBER}/reset-code`), () => {
        issued++;
        return HttpResponse.json({ data: { code: '482913', expires_in_minutes: 15 } });
      }),
    );
    await open_page();
    expect(screen.getByText('No ID card sent')).toBeInTheDocument();

    const menu = await open_more();
    expect(within(menu).queryByRole('menuitem', { name: 'Link the app' })).not.toBeInTheDocument();
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Password reset code' }));
    const question = await screen.findByRole('dialog', { name: 'Password reset code' });
    expect(question).toHaveTextContent('Any earlier code stops working.');
    expect(issued).toBe(0);
    await userEvent.click(within(question).getByRole('button', { name: 'Password reset code' }));

    const code = await screen.findByText('482913');
    const dialog = code.closest('[role="dialog"]') as HTMLElement;
    expect(dialog).toHaveAccessibleName('Password reset code');
    expect(dialog).toHaveTextContent('15 minutes');
    expect(issued).toBe(1);
  });

  it('toasts an issuing refusal with the server words', async () => {
    const failure = vi.spyOn(toast, 'error');
    serve_member();
    server.use(
      http.post(api_url(`${MEMBER}/link-code`), () =>
        HttpResponse.json({ code: 'too_many_codes', message: 'Too many codes for this member. Try again in an hour.' }, { status: 429 }),
      ),
    );
    await open_page();
    await userEvent.click(within(await open_more()).getByRole('menuitem', { name: 'Link the app' }));
    await waitFor(() => expect(failure).toHaveBeenCalled());
    expect(toast_text(failure.mock.calls[0][0])).toBe('Too many codes for this member. Try again in an hour.');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it.each([
    ['granted', 200, 'success', 'Welcome, Yacine!'],
    ['denied', 422, 'error', 'No active membership.'],
    ['already_checked_in', 200, 'info', 'Already checked in today.'],
    ['queued', 200, 'info', 'Saved on this PC, sent later.'],
  ] as const)('tells a %s check-in with a %s… %s toast', async (status, code, kind, message) => {
    const shown = vi.spyOn(toast, kind);
    let asked: unknown = null;
    const reads = serve_member();
    server.use(
      http.post(api_url(`/gyms/${GYM}/attendance/manual`), async ({ request }) => {
        asked = await request.json();
        const result = { status, reason: null, message, warnings: [], offline: false, checkin: null, reentry: null, passage: false, member: null, membership: null };
        return HttpResponse.json(code === 422 ? { message, data: result } : { data: result }, { status: code });
      }),
    );
    await open_page(['manage_members', 'record_attendance']);
    await userEvent.click(screen.getByRole('button', { name: 'Check in' }));
    await waitFor(() => expect(shown).toHaveBeenCalled());
    expect(toast_text(shown.mock.calls[0][0])).toBe(message);
    expect(asked).toEqual({ gym_member_id: 'm-1' });
    await waitFor(() => expect(reads.count).toBe(2));
  });

  it('offers check-in only to staff who record attendance', async () => {
    serve_member();
    await open_page(['manage_members']);
    expect(screen.queryByRole('button', { name: 'Check in' })).not.toBeInTheDocument();
  });

  it.each([
    ['active', 'Block member', 'blocked'],
    ['blocked', 'Unblock member', 'active'],
  ] as const)('a %s member: "%s" sends the status %s', async (status, item, sent) => {
    const success = vi.spyOn(toast, 'success');
    const bodies: unknown[] = [];
    const reads = serve_member({ member: a_member({ status }) });
    server.use(
      http.put(api_url(MEMBER), async ({ request }) => {
        bodies.push(await request.json());
        return HttpResponse.json({ data: null });
      }),
    );
    await open_page();
    await userEvent.click(within(await open_more()).getByRole('menuitem', { name: item }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Saved'));
    expect(bodies).toEqual([{ status: sent }]);
    await waitFor(() => expect(reads.count).toBe(2));
  });

  it('on a device that may not change members, says where changes are made and leaves out the changes', async () => {
    editor_status.set({
      [GYM]: { ...NOT_CONFIGURED, configured: true, this_device: false, device_name: 'Front desk PC', others_can_edit: false, others_can_add: false },
    });
    const running = detail_membership({ id: 'ms-run' });
    serve_member({ member: a_member({ current_membership: summary({ id: 'ms-run' }) }), memberships: [running] });
    await open_page();
    expect(screen.getByRole('button', { name: 'Edit member' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Renew' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Edit' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Cancel' })).not.toBeInTheDocument();

    const menu = await open_more();
    expect(menu).toHaveTextContent('Member changes are made on Front desk PC.');
    expect(within(menu).getByRole('menuitem', { name: 'Print member card' })).toHaveAttribute('href', `/g/${GYM}/members/m-1/card`);
    expect(within(menu).queryByRole('menuitem', { name: 'Issue new card (lost card)' })).not.toBeInTheDocument();
    expect(within(menu).queryByRole('menuitem', { name: 'Block member' })).not.toBeInTheDocument();
  });

  it('lists the history with what is left to pay, and edit and cancel only where they apply', async () => {
    serve_member({
      memberships: [
        detail_membership({ id: 'now', plan: { name: 'Quarter' }, price: 9000, amount_paid: 6000, approved_by: { name: 'Nadia' } }),
        detail_membership({ id: 'old', plan: null, status: 'expired', is_active: false, sessions_total: 12, sessions_used: 12 }),
        detail_membership({ id: 'gone', plan: { name: 'Monthly' }, status: 'canceled', is_active: false }),
      ],
    });
    await open_page();
    const history = screen.getByRole('table');
    const [, now, old, gone] = within(history).getAllByRole('row');
    expect(now).toHaveTextContent('Cash · Nadia');
    expect(now).toHaveTextContent(/6,000 DA\s*of 9,000 DA/);
    expect(within(now).getByRole('button', { name: 'Edit' })).toBeInTheDocument();
    expect(within(now).getByRole('button', { name: 'Cancel' })).toBeInTheDocument();

    expect(old).toHaveTextContent('Custom');
    expect(old).toHaveTextContent('12 / 12 sessions');
    expect(old).toHaveTextContent('Expired');
    expect(old).not.toHaveTextContent('of ');
    expect(within(old).getByRole('button', { name: 'Edit' })).toBeInTheDocument();
    expect(within(old).queryByRole('button', { name: 'Cancel' })).not.toBeInTheDocument();

    expect(gone).toHaveTextContent('Canceled');
    expect(within(gone).queryByRole('button')).not.toBeInTheDocument();
  });

  it('opens the edit, cancel and renew dialogs on the membership they belong to', async () => {
    serve_member({
      member: a_member({ current_membership: summary({ id: 'now' }) }),
      memberships: [detail_membership({ id: 'now' }), detail_membership({ id: 'old', status: 'expired', is_active: false })],
    });
    await open_page();
    const shown = (id: string) => screen.getByTestId(id).textContent;

    await userEvent.click(screen.getByRole('button', { name: 'Edit member' }));
    expect(shown('edit-dialog')).toBe('edit current');
    await userEvent.click(within(screen.getByRole('table').querySelectorAll('tr')[2]).getByRole('button', { name: 'Edit' }));
    expect(shown('edit-dialog')).toBe('edit old');
    await userEvent.click(screen.getAllByRole('button', { name: 'Edit' })[0]);
    expect(shown('edit-dialog')).toBe('edit now');

    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(shown('cancel-dialog')).toBe('cancel now');
    await userEvent.click(screen.getByRole('button', { name: 'Renew' }));
    expect(shown('renew-dialog')).toBe('renew m-1');
  });

  it('sells a first membership from the card that says there is none', async () => {
    serve_member({ memberships: [detail_membership({ id: 'old', status: 'expired', is_active: false })] });
    await open_page();
    expect(screen.getByText('No active membership')).toBeInTheDocument();
    const [, in_card] = screen.getAllByRole('button', { name: 'Add membership' });
    await userEvent.click(in_card);
    expect(screen.getByTestId('renew-dialog')).toHaveTextContent('renew m-1');
  });

  it.each([
    { case: 'a face record, for a member manager', face: { enrolled: true, enrolled_at: '2026-12-01T10:00:00Z' }, abilities: ['manage_members'], card: true },
    { case: 'no face saved yet, for a member manager', face: null, abilities: ['manage_members'], card: true },
    { case: 'no face in the answer', face: undefined, abilities: ['manage_members'], card: false },
    { case: 'a face record, for desk staff', face: { enrolled: true, enrolled_at: null }, abilities: ['record_attendance'], card: false },
  ] as const)('face card with $case: shown $card', async ({ face, abilities, card }) => {
    serve_member(face === undefined ? {} : { face });
    await open_page([...abilities]);
    const shown = screen.queryByTestId('face-card');
    if (card) expect(JSON.parse(shown?.textContent ?? '')).toEqual({ gymId: GYM, member: { id: 'm-1', full_name: 'Yacine Brahimi', member_number: 12 }, face });
    else expect(shown).toBeNull();
  });
});
