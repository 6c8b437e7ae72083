import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { change_language } from '@/lib/i18n';
import { render_at } from '@/testing/render';
import { api_url, HOSTED, server } from '@/testing/server';

const user = { id: 1, name: 'Amel Haddad', phone: '0555123456', roles: [] as string[] };
const entry = { gym: { id: 4, name: 'Iron Oran', code: 'IRN4', wilaya: 'Oran' }, role: 'manager', abilities: ['view_dashboard'] };

let signed_in = false;

// The pages load lazily; their first import is transformed on demand, which
// under a busy parallel run can outlast the queries' wait.
beforeAll(async () => {
  await Promise.all([import('./components/login-page'), import('./components/register-page'), import('./components/gyms-page')]);
});

beforeEach(() => {
  signed_in = false;
  user.roles = [];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url('/auth/me'), () => (signed_in ? HttpResponse.json({ data: user }) : HttpResponse.json({ message: 'Unauthenticated.' }, { status: 401 }))),
    http.get(api_url('/me/managed-gyms'), () => HttpResponse.json({ data: [entry] })),
  );
});

describe('sign-in page', () => {
  it('returns to the page the guard kept after signing in', async () => {
    server.use(
      http.post(api_url('/auth/session'), async ({ request }) => {
        expect(await request.json()).toEqual({ login: '0555123456', password: 'pw', remember: true });
        signed_in = true;
        return HttpResponse.json({ data: user });
      }),
    );
    const { router } = render_at('/gyms');
    await userEvent.type(await screen.findByLabelText('Phone or email'), '0555123456');
    await userEvent.type(screen.getByLabelText('Password'), 'pw');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await screen.findByText('Switch gym');
    expect(router.state.location.pathname).toBe('/gyms');
  });

  it("shows the server's first message for the login above the form", async () => {
    server.use(
      http.post(api_url('/auth/session'), () =>
        HttpResponse.json({ message: 'The given data was invalid.', errors: { login: ['These credentials do not match our records.'] } }, { status: 422 }),
      ),
    );
    render_at('/login');
    await userEvent.type(await screen.findByLabelText('Phone or email'), 'someone');
    await userEvent.type(screen.getByLabelText('Password'), 'wrong');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('These credentials do not match our records.');
  });
});

describe('registration page', () => {
  /** Opens the registration page, fills every field and sends the form. */
  async function submit_registration() {
    render_at('/register');
    await userEvent.type(await screen.findByLabelText('Full name'), 'Amel Haddad');
    await userEvent.type(screen.getByLabelText('Phone number'), '0555123456');
    await userEvent.type(screen.getByLabelText('Password'), 'secret123');
    await userEvent.type(screen.getByLabelText('Confirm password'), 'secret123');
    await userEvent.type(screen.getByLabelText('Gym name'), 'Iron');
    await userEvent.selectOptions(screen.getByLabelText('Wilaya'), 'Oran');
    await userEvent.click(screen.getByRole('button', { name: 'Create my gym' }));
  }

  it('puts the server’s gym field errors under their fields', async () => {
    server.use(
      http.post(api_url('/auth/register-gym'), () =>
        HttpResponse.json({ message: 'Invalid', errors: { 'gym.wilaya': ['Pick a wilaya.'], 'gym.name': ['Name taken.'], phone: ['Phone taken.'] } }, { status: 422 }),
      ),
    );
    await submit_registration();
    await waitFor(() => expect(screen.getByLabelText('Wilaya')).toHaveAccessibleDescription('Pick a wilaya.'));
    expect(screen.getByLabelText('Gym name')).toHaveAccessibleDescription('Name taken.');
    expect(screen.getByLabelText('Phone number')).toHaveAccessibleDescription('Phone taken.');
  });

  it('brings a failure of the whole form into view and focuses it', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    server.use(http.post(api_url('/auth/register-gym'), () => HttpResponse.json({ message: 'Registrations are paused tonight.' }, { status: 500 })));
    await submit_registration();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Registrations are paused tonight.');
    expect(alert).toHaveFocus();
    expect(alert).toHaveAttribute('tabindex', '-1');
    expect(scrolled.mock.contexts).toContain(alert);
    Reflect.deleteProperty(Element.prototype, 'scrollIntoView');
  });

  it('checks the form before sending it', async () => {
    render_at('/register');
    await userEvent.type(await screen.findByLabelText('Password'), 'short');
    await userEvent.type(screen.getByLabelText('Confirm password'), 'other');
    await userEvent.type(screen.getByLabelText(/^Email/), 'not-an-address');
    await userEvent.click(screen.getByRole('button', { name: 'Create my gym' }));
    expect(await screen.findByText('At least 8 characters')).toBeInTheDocument();
    expect(screen.getByLabelText('Confirm password')).toHaveAccessibleDescription("Passwords don't match");
    expect(screen.getByLabelText(/^Email/)).toHaveAccessibleDescription('Invalid email address');
    expect(screen.getByLabelText('Phone number')).toHaveAccessibleDescription('Invalid phone number');
  });
});

describe('the wilaya in the page language', () => {
  afterEach(async () => {
    await act(() => change_language('en'));
  });

  it.each([
    { language: 'ar', label: 'الولاية', option: '31 · وهران', shown: 'وهران' },
    { language: 'fr', label: 'Wilaya', option: '31 · Oran', shown: 'Oran' },
  ] as const)('$language: registration offers $option for the stored "Oran", the gyms list shows $shown', async ({ language, label, option, shown }) => {
    await act(() => change_language(language));
    const registration = render_at('/register');
    const choice = within(await screen.findByLabelText(label)).getByRole('option', { name: option });
    expect(choice).toHaveAttribute('value', 'Oran');
    registration.unmount();

    signed_in = true;
    render_at('/gyms');
    const gym = (await screen.findByText('Iron Oran')).closest('a') as HTMLElement;
    expect(within(gym).getByText(shown)).toBeInTheDocument();
  });
});

describe('platform administration', () => {
  it.each([
    { who: 'a gym manager', roles: [], sees: "You don't have access to this page" },
    { who: 'a super admin', roles: ['super_admin'], sees: 'Platform admin' },
  ])('$who opening /admin/gyms sees "$sees"', async ({ roles, sees }) => {
    signed_in = true;
    user.roles = roles;
    render_at('/admin/gyms');
    expect(await screen.findByText(sees)).toBeInTheDocument();
    if (!roles.length) expect(screen.queryByText('Platform admin')).toBeNull();
  });
});

describe('pages outside a gym', () => {
  it.each([
    { page: 'the refused admin page', path: '/admin/gyms', roles: [], back: { name: 'Switch gym', to: '/gyms' } },
    { page: 'the admin pages', path: '/admin/users', roles: ['super_admin'], back: { name: 'Back', to: '/' } },
    { page: 'the gyms list', path: '/gyms', roles: [], back: { name: /Iron Oran/, to: '/g/4' } },
  ])('$page lead somewhere and sign out', async ({ path, roles, back }) => {
    signed_in = true;
    user.roles = roles;
    server.use(
      http.post(api_url('/auth/logout'), () => new HttpResponse(null, { status: 204 })),
      http.get(api_url('/admin/users'), () => HttpResponse.json({ data: [], meta: { current_page: 1, last_page: 1, per_page: 20, total: 0 } })),
    );
    const { router } = render_at(path);
    expect(await screen.findByRole('link', { name: back.name })).toHaveAttribute('href', back.to);
    expect(screen.getAllByRole('main')).toHaveLength(1);
    expect(await screen.findAllByRole('heading', { level: 1 })).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/login'));
  });
});
