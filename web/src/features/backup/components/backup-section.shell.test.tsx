import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const { BackupSection } = await import('./backup-section');

const PATH = '/home/desk/Documents/Tarvo Backups/Iron Oran (IRN4)/tarvo-data.json';

function show() {
  return render_in_test_gym(<BackupSection />, { abilities: ['manage_gym'], role: 'owner', paths: ['/'], path: '/' });
}

beforeEach(async () => {
  await i18n.changeLanguage('en');
  shell.calls.length = 0;
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
  shell.on('backup_read', () => null);
  shell.on('backup_write', ({ name }) => PATH.replace('tarvo-data.json', String(name)));
  shell.on('backup_list', () => []);
  shell.on('backup_reveal', () => null);
});

describe('BackupSection', () => {
  it('backs up on demand, then shows the copy and the saved path', async () => {
    server.use(
      http.get(api_url('/gyms/4/backup'), () =>
        HttpResponse.json({
          data: { format: 1, gym: { id: 4 }, generated_at: '2026-12-16T08:00:00Z', members: [{ id: 1 }, { id: 2 }], visits: [{ id: 1 }], payments: [] },
        }),
      ),
    );
    show();
    expect(screen.getByText('No copy yet. One is made automatically once a day.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Back up now' }));

    await waitFor(() => expect(toast.success).toHaveBeenCalled());
    const [title, options] = vi.mocked(toast.success).mock.calls[0];
    expect(title).toBe('Backup saved');
    expect((options as { description: { props: { children: string } } }).description.props.children).toBe(PATH);
    expect(await screen.findByText(/^Last copy .* · 2 members, 1 visits$/)).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Open folder' }));
    expect(shell.called('backup_reveal')).toEqual([{ folder: 'Iron Oran (IRN4)' }]);
  });

  it('says why a backup failed', async () => {
    server.use(http.get(api_url('/gyms/4/backup'), () => HttpResponse.json({ message: 'Too many requests' }, { status: 429 })));
    show();
    await userEvent.click(screen.getByRole('button', { name: 'Back up now' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    const [title, options] = vi.mocked(toast.error).mock.calls[0];
    expect(title).toBe('Backup failed');
    expect((options as { description: { props: { children: string } } }).description.props.children).toBe('Too many requests');
    expect(screen.getByText('No copy yet. One is made automatically once a day.')).toBeInTheDocument();
  });
});
