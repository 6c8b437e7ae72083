import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse, delay } from 'msw';
import { toast } from 'sonner';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import MembersPage from './components/members-page';
import { GYM, member, render_in_gym, serve_basics, toast_text } from './test-kit';

const editor = vi.hoisted(() => ({
  rights: { configured: true, thisDevice: false, canEdit: true, canAdd: true, deviceName: 'Front desk PC' as string | null },
}));
vi.mock('@/lib/editor', () => ({ use_editor: () => editor.rights }));

const PHONE = 'Mozilla/5.0 (Linux; Android 14; SM-A546B) AppleWebKit/537.36 Chrome/131.0 Mobile Safari/537.36';

const pages = {
  1: [member({ id: 'm-amina', full_name: 'Amina Kaci', member_number: 11 }), member({ id: 'm-karim', full_name: 'Karim Ziani', member_number: 12 })],
  2: [member({ id: 'm-sofiane', full_name: 'Sofiane Merabet', member_number: 13 })],
};

beforeAll(async () => {
  await import('./components/add-member-dialog');
});

beforeEach(() => {
  editor.rights = { configured: true, thisDevice: false, canEdit: true, canAdd: true, deviceName: 'Front desk PC' };
  serve_basics();
  server.use(
    http.get(api_url(`/gyms/${GYM}/members`), ({ request }) => {
      const page = Number(new URL(request.url).searchParams.get('page') ?? 1) as 1 | 2;
      return HttpResponse.json({ data: pages[page], meta: { total: 3, current_page: page, last_page: 2, per_page: 2 } });
    }),
  );
});

describe('members list', () => {
  it('keeps a selection across pages and archives one after another, keeping the failed member selected', async () => {
    const success = vi.spyOn(toast, 'success');
    const failure = vi.spyOn(toast, 'error');
    const calls: string[] = [];
    let running = 0;
    let most_at_once = 0;
    server.use(
      http.delete(api_url(`/gyms/${GYM}/members/:id`), async ({ params }) => {
        calls.push(String(params.id));
        most_at_once = Math.max(most_at_once, ++running);
        await delay(20);
        running--;
        if (params.id === 'm-amina') return HttpResponse.json({ message: 'Member is being edited.' }, { status: 409 });
        return HttpResponse.json({ data: null });
      }),
    );
    render_in_gym(<MembersPage />);

    await userEvent.click(await screen.findByRole('checkbox', { name: 'Amina Kaci' }));
    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    await userEvent.click(await screen.findByRole('checkbox', { name: 'Sofiane Merabet' }));
    expect(screen.getByText('2 members selected')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Delete 2 members' }));
    const dialog = await screen.findByRole('dialog');
    const names = within(dialog).getByRole('list');
    expect(
      within(names)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Amina Kaci', 'Sofiane Merabet']);

    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete 2 members' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(calls).toEqual(['m-amina', 'm-sofiane']);
    expect(most_at_once).toBe(1);
    expect(success.mock.calls.map(([text]) => toast_text(text))).toEqual(['1 member moved to the bin']);
    expect(failure.mock.calls.map(([text]) => toast_text(text))).toEqual(['Could not delete: Amina Kaci']);

    expect(screen.getByText('1 member selected')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Delete 1 member' }));
    expect(
      within(await screen.findByRole('dialog'))
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Amina Kaci']);
  });

  it.each([
    { who: 'a phone that is not the editor device', thisDevice: false, selectable: false },
    { who: 'the phone that is the editor device', thisDevice: true, selectable: true },
  ])('on $who the selection column is there: $selectable', async ({ thisDevice, selectable }) => {
    vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue(PHONE);
    editor.rights = { ...editor.rights, thisDevice, canEdit: true };
    render_in_gym(<MembersPage />);
    await screen.findByText('Amina Kaci');
    expect(screen.queryAllByRole('checkbox')).toHaveLength(selectable ? 3 : 0);
  });

  it('opens the edit dialog of a row without leaving the list, and keeps it shut where editing is not allowed', async () => {
    server.use(
      http.get(api_url(`/gyms/${GYM}/members/m-karim`), () =>
        HttpResponse.json({
          data: {
            member: { ...pages[1][1], notes: null, checkin_code: null, badge_number: null, gender: null, date_of_birth: null },
            memberships: [],
            recent_checkins: [],
            payments: [],
          },
        }),
      ),
    );
    const { router, unmount } = render_in_gym(<MembersPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Edit member: Karim Ziani' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit member' });
    expect(await within(dialog).findByLabelText('Full name')).toHaveValue('Karim Ziani');
    expect(router.state.location.pathname).toBe(`/g/${GYM}/members`);
    unmount();

    editor.rights = { ...editor.rights, canEdit: false };
    render_in_gym(<MembersPage />);
    expect(await screen.findByRole('button', { name: 'Edit member: Amina Kaci' })).toBeDisabled();
  });

  it('sends only the filled filters, and a search restarts from the first page', async () => {
    const queries: Record<string, string>[] = [];
    server.use(
      http.get(api_url(`/gyms/${GYM}/members`), ({ request }) => {
        const query = Object.fromEntries(new URL(request.url).searchParams);
        queries.push(query);
        const page = Number(query.page) as 1 | 2;
        return HttpResponse.json({ data: pages[page] ?? [], meta: { total: 3, current_page: page, last_page: 2 } });
      }),
    );
    render_in_gym(<MembersPage />, { abilities: ['manage_members', 'view_reports'] });
    expect(await screen.findByText('3 members')).toBeInTheDocument();
    expect(queries[0]).toEqual({ sort: 'recent', page: '1' });

    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Debts' }), 'Owes money');
    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    await screen.findByText('Sofiane Merabet');
    await userEvent.type(screen.getByRole('searchbox'), 'ami');
    await waitFor(() => expect(queries.at(-1)).toEqual({ sort: 'recent', page: '1', has_debt: '1', q: 'ami' }));
    expect(queries.filter((q) => q.q !== undefined)).toHaveLength(1);
  });
});
