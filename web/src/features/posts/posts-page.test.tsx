import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import type { ReactElement } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { Post } from './api';
import { PostText } from './components/post-card';
import PostsPage from './components/posts-page';

function post(patch: Partial<Post> = {}): Post {
  return {
    id: 'a1',
    title: null,
    body: 'Open on Friday',
    type: 'info',
    image: null,
    created_at: '2026-12-16T10:00:00Z',
    is_active: true,
    is_expired: false,
    notified: false,
    likes_count: 0,
    ...patch,
  };
}

let posts: Post[];
let published: FormData[];

beforeEach(() => {
  posts = [];
  published = [];
  URL.createObjectURL = vi.fn(() => 'blob:picked');
  URL.revokeObjectURL = vi.fn();
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${TEST_GYM}/announcements`), () => HttpResponse.json({ data: posts })),
    http.post(api_url(`/gyms/${TEST_GYM}/announcements`), async ({ request }) => {
      published.push(await request.formData());
      return HttpResponse.json({ data: post() }, { status: 201 });
    }),
  );
});

afterEach(() => vi.useRealTimers());

async function open_page() {
  const view = render_in_test_gym(<PostsPage />, { abilities: ['manage_gym'], role: 'owner', paths: ['/g/:gymId/posts'], path: `/g/${TEST_GYM}/posts` });
  await screen.findByRole('heading', { level: 1, name: 'Posts' });
  return view;
}

/** The multipart fields; a file by its type, line breaks as typed (multipart carries them as CRLF). */
const fields = (form: FormData) =>
  Object.fromEntries([...form.entries()].map(([key, value]) => [key, typeof value === 'string' ? value.replace(/\r\n/g, '\n') : `file:${value.type}`]));

describe('the composer', () => {
  it('posts a photo with no text, and never blanks with no photo', async () => {
    const success = vi.spyOn(toast, 'success');
    await open_page();
    expect(screen.getByPlaceholderText("What's new at Iron Oran?")).toBeInTheDocument();
    const publish = screen.getByRole('button', { name: 'Post' });
    expect(publish).toBeDisabled();

    await userEvent.type(screen.getByPlaceholderText('Title (optional)'), 'Hours');
    await userEvent.type(screen.getByPlaceholderText("What's new at Iron Oran?"), '   {enter}  ');
    expect(publish).toBeDisabled();

    await userEvent.clear(screen.getByPlaceholderText("What's new at Iron Oran?"));
    await userEvent.clear(screen.getByPlaceholderText('Title (optional)'));
    await userEvent.upload(screen.getByLabelText('Photo'), new File(['x'], 'poster.png', { type: 'image/png' }));
    expect(await screen.findByRole('button', { name: 'Remove photo' })).toBeInTheDocument();
    expect(publish).toBeEnabled();
    await userEvent.click(publish);

    await waitFor(() => expect(published).toHaveLength(1));
    expect(fields(published[0])).toEqual({ type: 'info', send_notification: '0', image: 'file:image/png' });
    await waitFor(() => expect(success).toHaveBeenCalledWith('Posted'));
    expect(screen.queryByRole('button', { name: 'Remove photo' })).not.toBeInTheDocument();
    expect(publish).toBeDisabled();
  });

  it('notifies members when asked, then resets the composer', async () => {
    const success = vi.spyOn(toast, 'success');
    await open_page();
    await userEvent.type(screen.getByPlaceholderText('Title (optional)'), ' Ramadan hours ');
    await userEvent.type(screen.getByPlaceholderText("What's new at Iron Oran?"), 'From 21:00{enter}to 02:00');
    await userEvent.click(screen.getByRole('button', { name: 'Promotion' }));
    expect(screen.getByText('The post appears on your gym page without a notification.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('switch', { name: 'Notify members' }));
    expect(screen.getByText('Every member with the app gets a notification on their phone.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Post and notify' }));

    await waitFor(() => expect(published).toHaveLength(1));
    expect(fields(published[0])).toEqual({ title: 'Ramadan hours', body: 'From 21:00\nto 02:00', type: 'promotion', send_notification: '1' });
    await waitFor(() => expect(success).toHaveBeenCalledWith('Posted — members are being notified'));
    expect(screen.getByPlaceholderText('Title (optional)')).toHaveValue('');
    expect(screen.getByRole('switch', { name: 'Notify members' })).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByRole('button', { name: 'Info' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('keeps what was written when the post is refused', async () => {
    const failure = vi.spyOn(toast, 'error');
    server.use(http.post(api_url(`/gyms/${TEST_GYM}/announcements`), () => HttpResponse.json({ message: 'Too many posts today.' }, { status: 429 })));
    await open_page();
    await userEvent.type(screen.getByPlaceholderText("What's new at Iron Oran?"), 'Closed Monday');
    await userEvent.click(screen.getByRole('button', { name: 'Post' }));
    await waitFor(() => expect(failure).toHaveBeenCalled());
    expect(render(failure.mock.calls[0][0] as ReactElement).container).toHaveTextContent('Too many posts today.');
    expect(screen.getByPlaceholderText("What's new at Iron Oran?")).toHaveValue('Closed Monday');
  });
});

describe('a post text', () => {
  const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i + 1}`).join('\n');

  it.each([
    { name: '9 short lines', text: lines(9), folded: true },
    { name: '8 short lines', text: lines(8), folded: false },
    { name: '401 characters on one line', text: 'a'.repeat(401), folded: true },
    { name: '400 characters', text: 'a'.repeat(400), folded: false },
  ])('$name: folded $folded', ({ text, folded }) => {
    render(<PostText text={text} />);
    expect(screen.queryByRole('button', { name: 'See more' }) !== null).toBe(folded);
  });

  it('shows the first 6 of 9 lines until "See more", with the line breaks kept', async () => {
    const { container } = render(<PostText text={lines(9)} />);
    const shown = () => container.querySelector('bdi')!;
    expect(shown().textContent).toBe(lines(6));
    expect(shown()).toHaveClass('whitespace-pre-line');
    await userEvent.click(screen.getByRole('button', { name: 'See more' }));
    expect(shown().textContent).toBe(lines(9));
    expect(screen.queryByRole('button', { name: 'See more' })).not.toBeInTheDocument();
  });
});

describe('the posts', () => {
  it('says when nothing is posted yet', async () => {
    await open_page();
    expect(await screen.findByText('Nothing posted yet')).toBeInTheDocument();
  });

  it('shows markup in a post as text, never as elements', async () => {
    posts = [post({ title: '<b>Hi</b>', body: '<img src=x onerror=alert(1)>' })];
    await open_page();
    const text = await screen.findByText('<img src=x onerror=alert(1)>');
    const card = text.closest('.rounded-xl') as HTMLElement;
    expect(within(card).getByText('<b>Hi</b>')).toBeInTheDocument();
    expect(card.querySelector('img, b')).toBeNull();
  });

  it('shows the time, type, state and likes of each post', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-16T12:00:00Z'));
    posts = [
      post({ id: 'a1', type: 'warning', notified: true, likes_count: 1, image: 'https://hub.tarvo.app/img/p.jpg' }),
      post({ id: 'a2', type: 'promotion', is_active: false, likes_count: 12 }),
      post({ id: 'a3', is_expired: true, is_active: false }),
    ];
    await open_page();
    const [first, second, third] = (await screen.findAllByText('Open on Friday')).map((node) => node.closest('.rounded-xl') as HTMLElement);

    const time = within(first).getByText('2 hours ago');
    expect(time).toHaveAttribute('title', expect.stringMatching(/2026/));
    expect(within(first).getByText('Important')).toBeInTheDocument();
    expect(within(first).getByText('Notified')).toBeInTheDocument();
    expect(within(first).getByText('1 like')).toBeInTheDocument();
    expect(within(first).getByRole('link')).toHaveAttribute('href', 'https://hub.tarvo.app/img/p.jpg');
    expect(within(first).getByRole('link')).toHaveAttribute('target', '_blank');

    expect(within(second).getByText('Promotion')).toBeInTheDocument();
    expect(within(second).getByText('Hidden')).toBeInTheDocument();
    expect(within(second).getByText('12 likes')).toBeInTheDocument();

    expect(within(third).getByText('Expired')).toBeInTheDocument();
    expect(within(third).queryByText('Hidden')).not.toBeInTheDocument();
    expect(within(third).queryByText('Info')).not.toBeInTheDocument();
  });

  it('hides, shows and deletes from the post menu; an expired post can only be deleted', async () => {
    const success = vi.spyOn(toast, 'success');
    const calls: string[] = [];
    server.use(
      http.put(api_url(`/gyms/${TEST_GYM}/announcements/:id`), async ({ request, params }) => {
        calls.push(`PUT ${String(params.id)} ${JSON.stringify(await request.json())}`);
        return HttpResponse.json({ data: null });
      }),
      http.delete(api_url(`/gyms/${TEST_GYM}/announcements/:id`), ({ params }) => {
        calls.push(`DELETE ${String(params.id)}`);
        return HttpResponse.json({ data: null });
      }),
    );
    posts = [post({ id: 'a1' }), post({ id: 'a2', is_active: false }), post({ id: 'a3', is_expired: true })];
    await open_page();
    const menus = await screen.findAllByRole('button', { name: 'Post options' });
    const choose = async (index: number, item: string) => {
      await userEvent.click(menus[index]);
      await userEvent.click(within(await screen.findByRole('menu')).getByRole('menuitem', { name: item }));
    };

    await choose(0, 'Hide from members');
    await choose(1, 'Show to members');
    await userEvent.click(menus[2]);
    const menu = await screen.findByRole('menu');
    expect(within(menu).queryByRole('menuitem', { name: /members/ })).not.toBeInTheDocument();
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Delete' }));
    const question = await screen.findByRole('dialog');
    expect(question).toHaveTextContent('Delete this post?');
    await userEvent.click(within(question).getByRole('button', { name: 'Delete' }));

    await waitFor(() => expect(calls).toEqual(['PUT a1 {"is_active":false}', 'PUT a2 {"is_active":true}', 'DELETE a3']));
    await waitFor(() => expect(success).toHaveBeenCalledWith('Deleted'));
  });
});
