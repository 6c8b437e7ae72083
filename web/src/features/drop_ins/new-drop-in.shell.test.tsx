import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import { drop_in, GYM, serve_types, session_type } from './test-kit';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { drop_in_gate, gate_list } = await import('@/lib/gates');
const { NewDropInButton } = await import('./components/new-drop-in-button');

type Sent = { key: string | null; body: Record<string, unknown> };
let sent: Sent[];
/** How the server answers each recording in turn; the last one stays. */
let answers: (() => Response)[];

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('gate_open', () => null);
  sent = [];
  answers = [() => HttpResponse.json({ data: drop_in() }, { status: 201 })];
  serve_types([session_type({ id: 't-off', name: 'Sauna', price: 900, is_active: false }), session_type(), session_type({ id: 7, name: 'Without shower', price: 300 })]);
  server.use(
    http.post(api_url(`/gyms/${GYM}/drop-ins`), async ({ request }) => {
      sent.push({ key: request.headers.get('Idempotency-Key'), body: (await request.json()) as Record<string, unknown> });
      return (answers.length > 1 ? answers.shift()! : answers[0]!)();
    }),
  );
});

function render_button({ abilities = ['sell_sessions'] as Ability[], onClosed = () => undefined } = {}) {
  return render_in_test_gym(<NewDropInButton onClosed={onClosed} />, { abilities, role: 'receptionist', paths: ['/g/:gymId'], path: `/g/${GYM}` });
}

async function open_dialog() {
  await userEvent.click(screen.getByRole('button', { name: 'New session' }));
  return screen.findByRole('dialog');
}

describe('recording a session', () => {
  it('offers the active types, sends the trimmed fields without the empty ones, then closes', async () => {
    const closed = vi.fn();
    render_button({ onClosed: closed });
    const dialog = await open_dialog();
    const type = await within(dialog).findByLabelText('Type');
    expect(
      within(type)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['With shower · 500 DA', 'Without shower · 300 DA']);
    await userEvent.selectOptions(type, '7');
    expect(within(dialog).getByRole('button', { name: 'Record · 300 DA' })).toBeEnabled();
    await userEvent.type(within(dialog).getByLabelText('Name (optional)'), '  Walid  ');
    await userEvent.type(within(dialog).getByLabelText('Phone (optional)'), '   ');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Record · 300 DA' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent.map((s) => s.body)).toEqual([{ gym_drop_in_type_id: 7, name: 'Walid' }]);
    await waitFor(() => expect(closed).toHaveBeenCalledTimes(1));
  });

  it.each([
    { flag: false, openings: 0, what: 'no gate' },
    { flag: true, openings: 1, what: 'the desk gate' },
  ])('with the drop-in gate flag $flag opens $what', async ({ flag, openings }) => {
    gate_list.set(GYM, [
      { id: 'g-desk', name: 'Turnstile', driver: { kind: 'usb_serial', port: 'COM3', channel: 1 }, pulseMs: 800, desk: true, fingerprint: 'none' },
      { id: 'g-back', name: 'Back door', driver: { kind: 'usb_serial', port: 'COM4', channel: 1 }, pulseMs: 800, desk: false, fingerprint: 'none' },
    ]);
    drop_in_gate.set(GYM, flag);
    render_button();
    const dialog = await open_dialog();
    await userEvent.click(await within(dialog).findByRole('button', { name: 'Record · 500 DA' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await new Promise((resolve) => setTimeout(resolve, 20));
    const opened = shell.called('gate_open');
    expect(opened).toHaveLength(openings);
    if (openings) expect(opened[0]).toMatchObject({ driver: { port: 'COM3' }, pulseMs: 800 });
  });

  it('retries a failed sale under the same key, shows the failure inside the dialog, and takes a new key for the next sale', async () => {
    answers = [
      () => HttpResponse.json({ message: 'The server did not answer in time.' }, { status: 500 }),
      () => HttpResponse.json({ data: drop_in() }, { status: 201 }),
    ];
    render_button();
    let dialog = await open_dialog();
    const record = await within(dialog).findByRole('button', { name: 'Record · 500 DA' });
    await userEvent.click(record);
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('The server did not answer in time.');

    await userEvent.click(record);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    dialog = await open_dialog();
    await userEvent.click(await within(dialog).findByRole('button', { name: 'Record · 500 DA' }));
    await waitFor(() => expect(sent).toHaveLength(3));
    const [first, retry, next] = sent.map((s) => s.key);
    expect(first).toBeTruthy();
    expect(retry).toBe(first);
    expect(next).not.toBe(first);
  });

  it('puts the refusal of a field under that field', async () => {
    answers = [() => HttpResponse.json({ message: 'Invalid', errors: { phone: ['The phone number is not valid.'] } }, { status: 422 })];
    render_button();
    const dialog = await open_dialog();
    await userEvent.type(await within(dialog).findByLabelText('Phone (optional)'), 'abc');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Record · 500 DA' }));
    const message = await within(dialog).findByText('The phone number is not valid.');
    expect(within(dialog).getByLabelText('Phone (optional)')).toHaveAccessibleDescription('The phone number is not valid.');
    expect(message).toBeInTheDocument();
    expect(within(dialog).queryByText('Invalid')).not.toBeInTheDocument();
  });
});

describe('without an active session type', () => {
  beforeEach(() => serve_types([session_type({ is_active: false })]));

  it.each([
    { abilities: ['sell_sessions'] as Ability[], hint: 'The owner or a manager sets them on the Sessions page.', manage: false },
    { abilities: ['sell_sessions', 'manage_plans'] as Ability[], hint: 'Create what you sell first, e.g. With shower, Without shower.', manage: true },
  ])('says so ($hint) and records nothing', async ({ abilities, hint, manage }) => {
    render_button({ abilities });
    const dialog = await open_dialog();
    expect(await within(dialog).findByText('No session types yet')).toBeInTheDocument();
    expect(within(dialog).getByText(hint)).toBeInTheDocument();
    const record = within(dialog).getByRole('button', { name: /^Record/ });
    expect(record).toBeDisabled();
    await userEvent.click(record);
    expect(sent).toEqual([]);

    const new_type = within(dialog).queryByRole('button', { name: 'New type' });
    if (!manage) {
      expect(new_type).not.toBeInTheDocument();
      return;
    }
    await userEvent.click(new_type!);
    expect(await screen.findByTestId('where')).toHaveTextContent(`/g/${GYM}/drop-ins`);
  });
});
