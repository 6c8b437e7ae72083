import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import { BadgeImportDialog } from './badge-import-dialog';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() } }));

const MEMBERS = [
  { id: 11, member_number: 1, full_name: 'Amine Saadi', status: 'active', badge_number: null },
  { id: 12, member_number: 2, full_name: 'Sara Khelifi', status: 'active', badge_number: '500' },
  { id: 13, member_number: 3, full_name: 'Nour Haddad', status: 'archived', badge_number: null },
];

function serve(answer = { saved: 1, created: 1, skipped: [] as unknown[] }) {
  const sent: unknown[] = [];
  let roster_requests = 0;
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url('/gyms/4/attendance/offline-roster'), () => {
      roster_requests += 1;
      return HttpResponse.json({ data: { generated_at: '2026-12-16T10:00:00Z', week_start: '2026-12-12', members: MEMBERS } });
    }),
    http.post(api_url('/gyms/4/members/badges'), async ({ request }) => {
      sent.push(await request.json());
      return HttpResponse.json({ data: answer });
    }),
  );
  return { sent, roster_requests: () => roster_requests };
}

function open_dialog() {
  const onClose = vi.fn();
  const view = render_in_test_gym(<BadgeImportDialog onClose={onClose} />, {
    abilities: ['manage_members', 'record_attendance'],
    role: 'owner',
    paths: ['/'],
    path: '/',
  });
  return { ...view, onClose };
}

async function choose(text: string, name = 'people.csv') {
  const input = await screen.findByLabelText('Choose the file');
  await userEvent.upload(input, new File([text], name, { type: 'text/csv' }));
}

beforeEach(async () => {
  await i18n.changeLanguage('en');
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.warning).mockClear();
});

describe('BadgeImportDialog', () => {
  it('matches the cards, saves one card per member and creates the members asked for', async () => {
    const { sent, roster_requests } = serve({ saved: 1, created: 1, skipped: [] });
    const { onClose } = open_dialog();
    await choose('Card No;Name\n0101;Saadi Amine\n0102;Amine Saadi\n500;Sara Khelifi\n0300;Lina Haddad\n');

    expect(await screen.findByText('Same name: 3')).toBeInTheDocument();
    expect(screen.getByText('To check: 1')).toBeInTheDocument();
    // The archived member is not offered.
    expect(screen.queryByRole('option', { name: /Nour Haddad/ })).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Create 1 new members' }));
    expect(screen.getByText('1 new members will be created without a membership: the gate refuses them until you add one.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Save 2 cards' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent).toEqual([{ badges: [{ member_id: '11', badge_number: '101' }], new_members: [{ full_name: 'Lina Haddad', badge_number: '300' }] }]);
    expect(toast.success).toHaveBeenCalledWith('Cards saved: 1');
    expect(roster_requests()).toBe(2);
  });

  it('names the cards the server skipped', async () => {
    serve({ saved: 0, created: 0, skipped: [{ member_id: 11, full_name: 'A. Saadi', badge_number: '101' }] });
    open_dialog();
    await choose('Card No,Name\n101,Amine Saadi\n');
    await userEvent.click(await screen.findByRole('button', { name: 'Save 1 cards' }));
    await waitFor(() => expect(toast.warning).toHaveBeenCalled());
    const [message, options] = vi.mocked(toast.warning).mock.calls[0];
    expect((message as { props: { children: string } }).props.children).toBe('1 cards not saved, already given to another member: Amine Saadi (101)');
    expect(options).toEqual({ duration: 20_000 });
  });

  it.each([
    [
      'an old Excel file',
      new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0, 0]),
      'people.xls',
      'This is an old Excel file (.xls). Open it in Excel, save it as .xlsx or CSV, then choose it again.',
    ],
    ['a list without card column', new TextEncoder().encode('Name,Phone\nAmine,0555\n'), 'people.csv', 'No card number and name columns were found in this file.'],
  ])('shows why %s cannot be used and keeps the dialog open', async (_case, bytes, name, message) => {
    serve();
    const { onClose } = open_dialog();
    const input = await screen.findByLabelText('Choose the file');
    await userEvent.upload(input, new File([bytes as BlobPart], name));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: 'Save 0 cards' })).toBeDisabled();
    expect(onClose).not.toHaveBeenCalled();
  });
});
