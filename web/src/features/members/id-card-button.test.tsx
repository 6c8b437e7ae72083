import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { IdCardButton } from '@/components/members/id-card-button';
import { GYM, render_in_gym } from './test-kit';

const PATH = `/gyms/${GYM}/members/m-1/id-card`;
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

let made = 0;
const create = vi.fn(() => `blob:card-${++made}`);
const revoke = vi.fn();
const original = { create: URL.createObjectURL, revoke: URL.revokeObjectURL };

beforeEach(() => {
  made = 0;
  create.mockClear();
  revoke.mockClear();
  URL.createObjectURL = create;
  URL.revokeObjectURL = revoke;
});
afterEach(() => {
  URL.createObjectURL = original.create;
  URL.revokeObjectURL = original.revoke;
});

function serve_card(answer: () => Response | Promise<Response> = () => new HttpResponse(PNG, { headers: { 'Content-Type': 'image/png' } })) {
  const requests = { count: 0 };
  server.use(
    http.get(api_url(PATH), () => {
      requests.count++;
      return answer();
    }),
  );
  return requests;
}

const open_viewer = () => userEvent.click(screen.getByRole('button', { name: 'View ID card' }));
const close_viewer = () => userEvent.click(screen.getByRole('button', { name: 'Close' }));

describe('ID card button', () => {
  it('says no card was sent when there is none to show', () => {
    render_in_gym(<IdCardButton path={null} memberName="Yacine Brahimi" />);
    expect(screen.getByText('No ID card sent')).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });

  it('reads the card afresh at each opening and releases the image when the dialog closes', async () => {
    const requests = serve_card();
    render_in_gym(<IdCardButton path={PATH} memberName="Yacine Brahimi" />);

    await open_viewer();
    const dialog = await screen.findByRole('dialog', { name: 'ID card' });
    expect(await screen.findByRole('img')).toHaveAttribute('src', 'blob:card-1');
    expect(dialog).toHaveTextContent('Yacine Brahimi');
    expect(dialog).toHaveTextContent('Sent by the member from the app. Only staff of the gyms they joined can see it.');
    expect(revoke).not.toHaveBeenCalled();

    await close_viewer();
    await waitFor(() => expect(revoke).toHaveBeenCalledWith('blob:card-1'));

    await open_viewer();
    expect(await screen.findByRole('img')).toHaveAttribute('src', 'blob:card-2');
    expect(requests.count).toBe(2);
  });

  it('releases an image that arrives after the dialog was closed', async () => {
    let send!: () => void;
    const sent = new Promise<void>((resolve) => (send = resolve));
    serve_card(async () => {
      await sent;
      return new HttpResponse(PNG, { headers: { 'Content-Type': 'image/png' } });
    });
    render_in_gym(<IdCardButton path={PATH} memberName="Yacine Brahimi" />);
    await open_viewer();
    await screen.findByRole('dialog', { name: 'ID card' });
    await close_viewer();
    send();
    await waitFor(() => expect(create).toHaveBeenCalled());
    await waitFor(() => expect(revoke).toHaveBeenCalledWith('blob:card-1'));
  });

  it('says the photo could not be loaded when the server has none, without asking again', async () => {
    const requests = serve_card(() => HttpResponse.json({ code: 'no_id_card', message: 'No ID card.' }, { status: 404 }));
    render_in_gym(<IdCardButton path={PATH} memberName="Yacine Brahimi" />);
    await open_viewer();
    expect(await screen.findByText('The photo could not be loaded.')).toBeInTheDocument();
    expect(screen.queryByRole('img')).not.toBeInTheDocument();
    expect(requests.count).toBe(1);
  });
});
