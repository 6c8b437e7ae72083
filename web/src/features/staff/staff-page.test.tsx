import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Role } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import StaffPage from './components/staff-page';
import type { StaffEntry } from './types';

const auth = vi.hoisted(() => ({ value: { user: { id: 7, name: 'Karim Saidi' }, isSuperAdmin: false } }));
vi.mock('@/lib/auth/auth-provider', () => ({ useAuth: () => auth.value }));

const STAFF_PATH = api_url(`/gyms/${TEST_GYM}/staff`);

const entry = (id: number, role: Role, name: string, user_id: number, contact: Partial<StaffEntry['user']> = {}): StaffEntry => ({
  id,
  role,
  user: { id: user_id, name, avatar: null, phone: null, email: null, ...contact },
});

// Karim (user 7) is a manager here.
const STAFF: StaffEntry[] = [
  entry(1, 'owner', 'Nadia Owner', 1, { phone: '0555 10 20 30' }),
  entry(2, 'manager', 'Karim Saidi', 7),
  entry(3, 'manager', 'Yacine Manager', 3, { email: 'yacine@example.com' }),
  entry(4, 'receptionist', 'Lina Desk', 4, { phone: '0661 22 33 44', email: 'lina@example.com' }),
];

function staff_server() {
  const writes: { method: string; path: string; body: unknown }[] = [];
  const record = async (request: Request) => {
    const text = await request.text();
    writes.push({ method: request.method, path: new URL(request.url).pathname, body: text ? JSON.parse(text) : null });
  };
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(STAFF_PATH, () => HttpResponse.json({ data: STAFF })),
    http.put(`${STAFF_PATH}/:id`, async ({ request }) => {
      await record(request);
      return HttpResponse.json({ data: null });
    }),
    http.delete(`${STAFF_PATH}/:id`, async ({ request }) => {
      await record(request);
      return HttpResponse.json({ data: null });
    }),
    http.post(STAFF_PATH, async ({ request }) => {
      const body = (await request.clone().json()) as { name?: string };
      await record(request);
      if (!body.name) {
        return HttpResponse.json({ message: 'No account uses this login.', code: 'staff_account_details_required', errors: {}, data: null }, { status: 422 });
      }
      return HttpResponse.json({ data: null }, { status: 201 });
    }),
  );
  return writes;
}

function open_page(role: Role) {
  return render_in_test_gym(
    <>
      <StaffPage />
      <Toaster />
    </>,
    { abilities: ['manage_staff'], role, paths: ['/g/:gymId/staff'], path: `/g/${TEST_GYM}/staff` },
  );
}

const row = async (name: string) => (await screen.findByText(name)).closest('li') as HTMLElement;
const role_options = (select: HTMLElement) =>
  within(select)
    .getAllByRole('option')
    .map((option) => option.textContent);

beforeEach(() => {
  auth.value = { user: { id: 7, name: 'Karim Saidi' }, isSuperAdmin: false };
});

describe('the staff page', () => {
  it('shows a manager the owner, themselves and other managers read-only, and never offers the manager role', async () => {
    staff_server();
    open_page('manager');

    for (const [name, role] of [
      ['Nadia Owner', 'Owner'],
      ['Karim Saidi', 'Manager'],
      ['Yacine Manager', 'Manager'],
    ]) {
      const line = await row(name);
      expect(within(line).queryByRole('combobox')).toBeNull();
      expect(within(line).queryByRole('button', { name: 'Remove' })).toBeNull();
      expect(within(line).getByText(role)).toBeInTheDocument();
    }
    const desk = await row('Lina Desk');
    expect(within(desk).getByText('0661 22 33 44')).toBeInTheDocument();
    expect(role_options(within(desk).getByRole('combobox', { name: 'Role' }))).toEqual(['Receptionist', 'Trainer']);
    expect(within(await row('Yacine Manager')).getByText('yacine@example.com')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Add staff' }));
    const dialog = await screen.findByRole('dialog');
    expect(role_options(within(dialog).getByLabelText('Role'))).toEqual(['Receptionist', 'Trainer']);
  });

  it.each([
    ['the owner', 'owner' as Role, false],
    ['a super admin', 'manager' as Role, true],
  ])('lets %s change another manager, manager role included', async (_who, role, super_admin) => {
    auth.value = { user: { id: 1, name: 'Nadia Owner' }, isSuperAdmin: super_admin };
    const writes = staff_server();
    open_page(role);

    const select = within(await row('Yacine Manager')).getByRole('combobox', { name: 'Role' });
    expect(role_options(select)).toEqual(['Manager', 'Receptionist', 'Trainer']);
    fireEvent.change(select, { target: { value: 'trainer' } });
    await waitFor(() => expect(writes).toEqual([{ method: 'PUT', path: `/api/v1/gyms/${TEST_GYM}/staff/3`, body: { role: 'trainer' } }]));
  });

  it('removes someone only once confirmed', async () => {
    const writes = staff_server();
    open_page('manager');
    const user = userEvent.setup();

    await user.click(within(await row('Lina Desk')).getByRole('button', { name: 'Remove' }));
    const question = await screen.findByRole('dialog');
    expect(within(question).getByText('Remove Lina Desk from your staff?')).toBeInTheDocument();
    await user.click(within(question).getByRole('button', { name: 'Remove' }));

    expect(await screen.findByText('Staff member removed')).toBeInTheDocument();
    expect(writes).toEqual([{ method: 'DELETE', path: `/api/v1/gyms/${TEST_GYM}/staff/4`, body: null }]);
  });

  it('asks for a name and a temporary password when the phone has no account, without an error toast', async () => {
    const writes = staff_server();
    open_page('manager');
    const user = userEvent.setup();

    await user.click(await screen.findByRole('button', { name: 'Add staff' }));
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByLabelText('Phone or email'), ' 0770 11 22 33 ');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    expect(await within(dialog).findByText('No account found. Enter a name and a temporary password to create one.')).toBeInTheDocument();
    expect(screen.queryByText('No account uses this login.')).toBeNull();
    await user.type(within(dialog).getByLabelText('Full name'), 'Sofiane Coach');
    await user.type(within(dialog).getByLabelText('Temporary password'), 'gym-2026!');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Staff member added')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(writes.map((write) => write.body)).toEqual([
      { login: '0770 11 22 33', role: 'receptionist' },
      { login: '0770 11 22 33', role: 'receptionist', name: 'Sofiane Coach', password: 'gym-2026!' },
    ]);
  });
});
