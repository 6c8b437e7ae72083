import { act, fireEvent, screen } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { wipe_offline_store } from '@/lib/offline/db';
import { forget_rosters, store_roster } from '@/lib/offline/roster';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';

await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop program.
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const { MemberSearch } = await import('./components/member-search');

function list_member(id: string, member_number: number, full_name: string) {
  return {
    id,
    member_number,
    full_name,
    phone: '0555 11 22 33',
    photo: null,
    status: 'active',
    card_code: null,
    checkin_code: null,
    device_pin: null,
    badge_number: null,
    pass_secret: null,
    medical_expires_on: null,
    license_expires_on: null,
    last_checkin_at: null,
    memberships: [],
    latest_membership: null,
  };
}

/** The check-in list saved on this PC: two members whose names hold "sa", one who does not. */
async function save_list() {
  const list = {
    generated_at: new Date().toISOString(),
    week_start: '2026-03-07',
    gym: { timezone: 'Africa/Algiers' },
    members: [list_member('m1', 12, 'Samir Benali'), list_member('m2', 7, 'Karim Haddad'), list_member('m3', 30, 'Lina Sahraoui')],
  };
  await store_roster(TEST_GYM, list as never, Date.now(), Date.now());
}

function open_search() {
  const on_check_in = vi.fn();
  render_in_test_gym(<MemberSearch busy={false} onCheckIn={on_check_in} />, {
    abilities: ['record_attendance'],
    role: 'receptionist',
    paths: ['/g/:gymId/scanner'],
    path: `/g/${TEST_GYM}/scanner`,
  });
  return on_check_in;
}

function type(text: string) {
  fireEvent.change(screen.getByRole('searchbox', { name: 'Search by name, number, phone or card' }), { target: { value: text } });
}

const searched: URL[] = [];

describe('searching a member in the desktop program', () => {
  beforeEach(async () => {
    forget_rosters();
    await wipe_offline_store();
    await save_list();
    searched.length = 0;
  });

  it.each<[string, () => Response]>([
    ['no answer', () => HttpResponse.error()],
    ['a server failure', () => HttpResponse.json({ message: 'Server Error' }, { status: 500 })],
    ['an unreachable gateway', () => HttpResponse.json({ message: 'Bad gateway' }, { status: 502 })],
  ])('lists the members of the saved list on %s, from two letters', async (_name, answer) => {
    server.use(
      http.get(api_url(`/gyms/${TEST_GYM}/attendance/members`), ({ request }) => {
        searched.push(new URL(request.url));
        return answer();
      }),
    );
    const on_check_in = open_search();
    type('s');
    await act(async () => new Promise((resolve) => setTimeout(resolve, 400)));
    expect(searched).toEqual([]);

    type('sa');
    const rows = await screen.findAllByRole('listitem');
    expect(rows.map((row) => row.querySelector('bdi')?.textContent)).toEqual(['Samir Benali', 'Lina Sahraoui']);
    expect(searched.map((url) => [url.searchParams.get('q'), url.searchParams.get('per_page')])).toEqual([['sa', '8']]);
    expect(rows[0]).toHaveTextContent('#12 · 0555 11 22 33');

    fireEvent.click(screen.getAllByRole('button', { name: 'Check in' })[0]);
    expect(on_check_in).toHaveBeenCalledWith({ id: 'm1', full_name: 'Samir Benali' });
  });

  it('shows a refusal of the server as an error, not the saved list', async () => {
    server.use(http.get(api_url(`/gyms/${TEST_GYM}/attendance/members`), () => HttpResponse.json({ message: 'This action is unauthorized.' }, { status: 403 })));
    open_search();
    type('sa');
    expect(await screen.findByText('This action is unauthorized.')).toBeInTheDocument();
    expect(screen.queryByText('Samir Benali')).not.toBeInTheDocument();
  });

  it('says when nobody matches', async () => {
    server.use(http.get(api_url(`/gyms/${TEST_GYM}/attendance/members`), () => HttpResponse.json({ data: [], meta: { total: 0 } })));
    open_search();
    type('zz');
    expect(await screen.findByRole('heading', { name: 'No members found' })).toBeInTheDocument();
  });
});
