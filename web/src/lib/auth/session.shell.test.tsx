import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render_at } from '@/testing/render';
import { api_url, server } from '@/testing/server';
import { fake_secrets } from '@/testing/fake-shell';
import { desktop_cache, kiosk_gym } from '../desktop/cache';
import { token_holder } from '../desktop/secrets';
import { add_unsent_counter, OFFLINE_DATABASE } from '../session-data';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const user = { id: 1, name: 'Amel Haddad', phone: '0555123456', roles: [] };
const gym_entry = {
  gym: { id: 4, name: 'Iron Oran', code: 'IRN4', wilaya: 'Oran', is_verified: true },
  role: 'owner',
  abilities: ['view_dashboard', 'record_attendance'],
};

function offline_store(records: number): Promise<void> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(OFFLINE_DATABASE, 1);
    open.onupgradeneeded = () => open.result.createObjectStore('outbox', { keyPath: 'id' });
    open.onsuccess = () => {
      const tx = open.result.transaction('outbox', 'readwrite');
      for (let id = 1; id <= records; id++) tx.objectStore('outbox').put({ id });
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
    };
    open.onerror = () => reject(open.error);
  });
}

function offline_records(): Promise<number> {
  return new Promise((resolve) => {
    const open = indexedDB.open(OFFLINE_DATABASE);
    open.onsuccess = () => {
      const count = open.result.transaction('outbox').objectStore('outbox').count();
      count.onsuccess = () => {
        open.result.close();
        resolve(count.result);
      };
    };
  });
}

let secrets: Map<string, string>;
let logout_calls = 0;

beforeEach(async () => {
  secrets = fake_secrets(shell, { 'api-token': 'tok', 'offline-key': 'key' });
  await token_holder.load();
  logout_calls = 0;
  server.use(
    http.get(api_url('/auth/me'), () => HttpResponse.json({ data: user })),
    http.get(api_url('/me/managed-gyms'), () => HttpResponse.json({ data: [] })),
    http.post(api_url('/auth/logout'), () => {
      logout_calls++;
      return HttpResponse.json({ data: null });
    }),
  );
});

describe('signing out in the shell', () => {
  let remove_counter: () => void = () => undefined;
  afterEach(() => remove_counter());

  it('with unsent offline work asks first; refusing changes nothing, accepting wipes the PC', async () => {
    remove_counter = add_unsent_counter(() => 3);
    await offline_store(2);
    desktop_cache.set('gyms', [gym_entry]);
    kiosk_gym.set(4);
    const { router } = render_at('/no-gym');
    const page_button = await screen.findByRole('button', { name: 'Sign out' });

    await userEvent.click(page_button);
    let dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('3 check-ins or changes made offline have not been sent yet');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(logout_calls).toBe(0);
    expect(secrets.get('api-token')).toBe('tok');
    expect(desktop_cache.get('gyms')).not.toBeNull();
    expect(await offline_records()).toBe(2);

    await userEvent.click(page_button);
    dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Sign out' }));
    await screen.findByText('Welcome back');
    expect(router.state.location.pathname).toBe('/login');
    expect(logout_calls).toBe(1);
    expect([...secrets.keys()]).toEqual([]);
    expect(token_holder.token()).toBeNull();
    expect([desktop_cache.get('me'), desktop_cache.get('gyms'), kiosk_gym.get()]).toEqual([null, null, null]);
    expect(await offline_records()).toBe(0);
  });

  it('with the server unreachable still wipes the token and the offline key', async () => {
    server.use(http.post(api_url('/auth/logout'), () => HttpResponse.error()));
    render_at('/no-gym');
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
    await screen.findByText('Welcome back');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect([...secrets.keys()]).toEqual([]);
  });
});

describe('starting in the shell', () => {
  it('a 401 on the user signs out without an error', async () => {
    server.use(http.get(api_url('/auth/me'), () => HttpResponse.json({ message: 'Unauthenticated.' }, { status: 401 })));
    render_at('/');
    await screen.findByText('Welcome back');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('with the server unreachable keeps working from the last user and gyms', async () => {
    server.use(
      http.get(api_url('/auth/me'), () => HttpResponse.error()),
      http.get(api_url('/me/managed-gyms'), () => HttpResponse.error()),
    );
    desktop_cache.set('me', user);
    desktop_cache.set('gyms', [gym_entry]);
    const { router } = render_at('/');
    expect(await screen.findByTestId('app-layout')).toHaveTextContent('Iron Oran');
    expect(router.state.location.pathname).toBe('/g/4');
  });
});

describe('registering in the shell', () => {
  async function fill_and_submit() {
    await userEvent.type(await screen.findByLabelText('Full name'), 'Amel Haddad');
    await userEvent.type(screen.getByLabelText('Phone number'), '0555123456');
    await userEvent.type(screen.getByLabelText('Password'), 'secret123');
    await userEvent.type(screen.getByLabelText('Confirm password'), 'secret123');
    await userEvent.type(screen.getByLabelText('Gym name'), 'Iron Oran');
    await userEvent.selectOptions(screen.getByLabelText('Wilaya'), 'Oran');
    await userEvent.click(screen.getByRole('button', { name: 'Create my gym' }));
  }

  beforeEach(() => {
    secrets.delete('api-token');
    server.use(
      http.get(api_url('/auth/me'), () => (secrets.has('api-token') ? HttpResponse.json({ data: user }) : HttpResponse.json({}, { status: 401 }))),
      http.get(api_url('/me/managed-gyms'), () => HttpResponse.json({ data: [gym_entry] })),
      http.post(api_url('/auth/register-gym'), () => HttpResponse.json({ data: { user, gym: gym_entry.gym } }, { status: 201 })),
    );
  });

  it('signs in with the new owner’s phone and password right away', async () => {
    let sign_in: unknown = null;
    server.use(
      http.post(api_url('/auth/login'), async ({ request }) => {
        sign_in = await request.json();
        return HttpResponse.json({ data: { user, token: 'new-token' } });
      }),
    );
    const { router } = render_at('/register');
    await fill_and_submit();
    await screen.findByTestId('app-layout');
    expect(router.state.location.pathname).toBe('/g/4');
    expect(sign_in).toEqual({ login: '0555123456', password: 'secret123', device_name: 'Tarvo Desktop' });
    expect(secrets.get('api-token')).toBe('new-token');
  });

  it('when that sign-in fails, opens the sign-in page with the phone filled in and says the gym exists', async () => {
    server.use(http.post(api_url('/auth/login'), () => HttpResponse.json({ message: 'Too many attempts.' }, { status: 429 })));
    const { router } = render_at('/register');
    await fill_and_submit();
    expect(await screen.findByRole('status')).toHaveTextContent('Your gym has been created');
    expect(router.state.location.pathname).toBe('/login');
    expect(screen.getByLabelText('Phone or email')).toHaveValue('0555123456');
  });
});
