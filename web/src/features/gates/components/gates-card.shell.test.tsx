import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import axe from 'axe-core';
import { http, HttpResponse } from 'msw';
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmHost } from '@/components/ui';
import { make_query_client } from '@/lib/api/query-client';
import { confirm_state } from '@/lib/confirm';
import { GymContext, gym_value } from '@/lib/gym';
import { api_url, server } from '@/testing/server';
import { box_state, c3_state, relay_settings } from '@/lib/gates';
import { driver_defaults, type FingerprintDevice } from '../gate-form';
import { gate_list, type Driver, type Gate } from '@/lib/gates';
import { GateOpenButtons, GatesCard } from '../index';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const GYM = '4';
const SECTIONS = [{ id: 's1', name: 'Pool', counts_at_door: true, devices_count: 0, sport: null }];
const DEVICES: FingerprintDevice[] = [
  { serial_number: 'CQZ7231', name: 'Front terminal', section_id: null, section_name: null, direction: 'in' },
  { serial_number: 'CQZ9000', name: 'Pool terminal', section_id: 's1', section_name: 'Pool', direction: 'in' },
];

const gate = (driver: Driver, patch: Partial<Gate> = {}): Gate => ({
  id: 'g1',
  name: 'Turnstile',
  driver,
  pulseMs: 1000,
  exitDoor: null,
  desk: true,
  fingerprint: 'none',
  sectionId: null,
  ...patch,
});
const c3_gate = (patch: Partial<Gate> = {}) => gate({ kind: 'c3', host: '192.168.1.201', port: 4370, password: '', door: 1 }, { exitDoor: 2, ...patch });
const box_driver = (patch: Partial<Extract<Driver, { kind: 'web_box' }>> = {}): Driver => ({
  kind: 'web_box',
  host: '192.168.1.70',
  port: 80,
  script: 1,
  openPath: '/open',
  exitPath: '/close',
  forwardIn: '',
  forwardOut: '',
  ...patch,
});

function in_gym(ui: ReactNode) {
  const value = gym_value({ gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'manager', abilities: ['manage_gym'] });
  render(
    <QueryClientProvider client={make_query_client()}>
      <GymContext.Provider value={value}>{ui}</GymContext.Provider>
      <ConfirmHost />
      <Toaster />
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const card = (devices: FingerprintDevice[] = DEVICES) => in_gym(<GatesCard devices={devices} />);
const stored = () => gate_list.get(GYM);
const dialog = () => screen.getByRole('dialog');
/** A line whose whole text is this, names and errors set apart inside it included. */
const line = (text: string | RegExp) =>
  screen.getByText((_, element) => element?.tagName === 'P' && (typeof text === 'string' ? element.textContent === text : text.test(element.textContent ?? '')));
const find_line = (text: string | RegExp) => waitFor(() => line(text));

let open_answer: (args: Record<string, unknown>) => unknown;

beforeEach(() => {
  shell.calls.length = 0;
  open_answer = () => null;
  shell.on('gate_open', (args) => open_answer(args));
  shell.on('gate_usb_devices', () => ({ hid: ['BITFT'], serial: ['COM3'] }));
  shell.on('relay_status', () => ({
    running: true,
    port: 8081,
    addresses: ['192.168.1.10'],
    terminals: [{ serial_number: 'RELAY01', ip: '192.168.1.80', last_seen: 0 }],
    waiting: 0,
    server_reachable: true,
  }));
  shell.on('boxes_status', () => ({ running: true, port: 8000, error: null, addresses: ['192.168.1.10'], boxes: [] }));
  shell.on('boxes_listen', ({ port }) => ({ running: port !== 0, port: port || null, error: null, addresses: ['192.168.1.10'], boxes: [] }));
  shell.on('boxes_allow_firewall', () => null);
  confirm_state.set({ request: null });
  c3_state.set({ statuses: {}, last: null, selfOpened: {} });
  box_state.set({ status: null, last: null });
  server.use(http.get(api_url(`/gyms/${GYM}/sections`), () => HttpResponse.json({ data: SECTIONS })));
});

describe('the gate list', () => {
  it('says when this PC has no gate and adds a new Modbus gate with its defaults', async () => {
    const user = card();
    expect(screen.getByText('No gate on this PC yet.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Add a gate' }));
    expect(within(dialog()).getByRole('heading', { name: 'New gate' })).toBeInTheDocument();
    await user.type(within(dialog()).getByLabelText('IP address'), '192.168.1.50');
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored()).toEqual([
      expect.objectContaining({
        name: 'Entrance',
        driver: { kind: 'modbus', host: '192.168.1.50', port: 502, unit: 1, coil: 0 },
        pulseMs: 1000,
        desk: true,
        fingerprint: 'all',
      }),
    ]);
    expect(await screen.findByText('Saved')).toBeInTheDocument();
    expect(screen.getByText('Modbus 192.168.1.50:502 · unit 1 · coil 0')).toBeInTheDocument();
  });

  it.each<[string, Gate, string[]]>([
    ['a relay nothing opens', gate(driver_defaults('modbus'), { desk: false }), ['By hand only']],
    ['a desk relay for every terminal', gate(driver_defaults('modbus'), { fingerprint: 'all' }), ['Check-ins on this PC', 'Every fingerprint terminal']],
    ['a relay for a known terminal', gate(driver_defaults('usb_hid'), { desk: false, fingerprint: 'CQZ7231' }), ['Terminal Front terminal']],
    ['a relay for an unknown terminal', gate(driver_defaults('usb_hid'), { desk: false, fingerprint: 'ZZ1' }), ['Terminal ZZ1']],
    ['a C3 gate to the main entrance', c3_gate({ desk: false }), ['Opens for member cards', 'Main entrance']],
    ['a web box to the pool', gate(box_driver(), { desk: false, sectionId: 's1' }), ['Opens for member cards', 'Pool']],
    ['a web box to a removed section', gate(box_driver(), { desk: false, sectionId: 'gone' }), ['Opens for member cards', 'Section']],
  ])('badges of %s', async (_, g, badges) => {
    gate_list.set(GYM, [g]);
    card();
    for (const badge of badges) expect(await screen.findByText(badge)).toBeInTheDocument();
    if (!badges.includes('By hand only')) expect(screen.queryByText('By hand only')).not.toBeInTheDocument();
  });

  it.each<[string, Gate, string[], string[]]>([
    ['a web box with an exit path', gate(box_driver()), ['Way in', 'Way out'], ['Open']],
    ['a web box with an empty exit path', gate(box_driver({ exitPath: '  ' })), ['Open'], ['Way in', 'Way out']],
    ['a C3 gate with door 2 out', c3_gate(), ['Way in', 'Way out'], ['Open']],
    ['a C3 gate with the same door both ways', c3_gate({ exitDoor: 1 }), ['Open'], ['Way out']],
  ])('buttons of %s', (_, g, shown, hidden) => {
    gate_list.set(GYM, [g]);
    card();
    for (const name of shown) expect(screen.getByRole('button', { name })).toBeInTheDocument();
    for (const name of hidden) expect(screen.queryByRole('button', { name })).not.toBeInTheDocument();
  });

  it('opens the way out with the exit path and names a gate that did not open', async () => {
    gate_list.set(GYM, [gate(box_driver(), { name: 'Side box' })]);
    const user = card();
    await user.click(screen.getByRole('button', { name: 'Way out' }));
    expect(await screen.findByText('Side box: way out opened')).toBeInTheDocument();
    expect(shell.called('gate_open')[0]).toEqual({ driver: expect.objectContaining({ openPath: '/close' }), pulseMs: 1000 });
    open_answer = () => {
      throw '192.168.1.70: connection refused';
    };
    await user.click(screen.getByRole('button', { name: 'Way in' }));
    expect(await screen.findByText('Side box did not open: 192.168.1.70: connection refused')).toBeInTheDocument();
  });

  it('removes a gate only once the question is answered yes', async () => {
    gate_list.set(GYM, [gate(driver_defaults('modbus'), { id: 'a', name: 'Main' }), gate(driver_defaults('zkteco'), { id: 'b', name: 'Back' })]);
    const user = card();
    await user.click(screen.getByRole('button', { name: 'Remove Main' }));
    expect(screen.getByText('Remove the gate Main from this PC?')).toBeInTheDocument();
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(stored().map((g) => g.id)).toEqual(['b']));
  });
});

describe('status under card gates', () => {
  it('shows the panel connection, the last card on its panel and a recent self-opening', async () => {
    gate_list.set(GYM, [c3_gate()]);
    card();
    expect(screen.getByText('Connecting to the panel…')).toBeInTheDocument();
    expect(screen.getByText('Swipe a card to see it here.')).toBeInTheDocument();
    act(() =>
      c3_state.set({
        statuses: { '192.168.1.201:4370': { panel: '192.168.1.201:4370', watching: true, online: false, serial: null, error: 'no answer' } },
      }),
    );
    expect(line('Panel not reached: no answer')).toBeInTheDocument();
    act(() =>
      c3_state.set({
        statuses: { '192.168.1.201:4370': { panel: '192.168.1.201:4370', watching: true, online: true, serial: 'DGD9190019', error: null } },
        last: { panel: '192.168.1.201:4370', card: '12345', door: 2, at: Date.now(), member: 'Amine Benali' },
        selfOpened: { '192.168.1.201:4370': Date.now() - 5 * 60_000 },
      }),
    );
    expect(line('Panel connected · DGD9190019')).toBeInTheDocument();
    expect(line(/^Last card: 12345 at door 2 \(way out\) · .* · Amine Benali$/)).toBeInTheDocument();
    expect(screen.getByText(/let a card in by itself/)).toBeInTheDocument();
  });

  it('ignores a card seen on another panel and an old self-opening', () => {
    gate_list.set(GYM, [c3_gate()]);
    c3_state.set({
      last: { panel: '192.168.1.202:4370', card: '1', door: 1, at: Date.now(), member: null },
      selfOpened: { '192.168.1.201:4370': Date.now() - 61 * 60_000 },
    });
    card();
    expect(screen.getByText('Swipe a card to see it here.')).toBeInTheDocument();
    expect(screen.queryByText(/let a card in by itself/)).not.toBeInTheDocument();
  });

  it('shows where the boxes reach this PC and the last card of this box', async () => {
    gate_list.set(GYM, [gate(box_driver({ forwardIn: 'http://10.0.0.5/check/{card}' }))]);
    card();
    expect(await find_line('Answering the boxes at 192.168.1.10:8000')).toBeInTheDocument();
    act(() => box_state.set({ last: { gateId: 'g1', ip: '192.168.1.70', card: '778', way: 'in', at: Date.now(), member: null } }));
    expect(line(/^Last card: 778 \(way in\) · .* · handed to the other program$/)).toBeInTheDocument();
    await waitFor(() => expect(shell.called('boxes_status').length).toBeGreaterThanOrEqual(2));
  });

  it('says the box port is taken', async () => {
    shell.on('boxes_status', () => ({ running: false, port: null, error: 'port 8000: address in use', addresses: [], boxes: [] }));
    gate_list.set(GYM, [gate(box_driver())]);
    card();
    expect(await find_line('Not answering the boxes: port 8000 is taken, probably by the old software. Stop it. (port 8000: address in use)')).toBeInTheDocument();
  });
});

describe('the gate form', () => {
  async function edit(g: Gate, devices?: FingerprintDevice[]) {
    gate_list.set(GYM, [g]);
    const user = card(devices);
    await user.click(screen.getByRole('button', { name: `Edit ${g.name}` }));
    return user;
  }

  it('resets a Modbus gate switched to a C3 panel and stops offering fingerprint terminals', async () => {
    const user = await edit(gate({ kind: 'modbus', host: '10.0.0.9', port: 502, unit: 1, coil: 0 }, { fingerprint: 'all' }));
    const form = within(dialog());
    expect(form.getByLabelText('Fingerprint terminals')).toBeInTheDocument();
    await user.selectOptions(form.getByLabelText('Connection'), 'c3');
    expect(form.getByLabelText('IP address')).toHaveValue('192.168.1.201');
    expect(form.getByLabelText('Port')).toHaveValue(4370);
    expect(form.getByLabelText('Way in')).toHaveValue('1');
    expect(form.getByLabelText('Way out')).toHaveValue('2');
    expect(form.queryByLabelText('Fingerprint terminals')).not.toBeInTheDocument();
    expect(form.getByText(/Opens for the cards swiped at this gate/)).toBeInTheDocument();
    await user.click(form.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(stored()[0]).toMatchObject({ driver: { kind: 'c3', host: '192.168.1.201', port: 4370, door: 1 }, exitDoor: 2, fingerprint: 'none' }));
  });

  it.each([
    ['0', 1000],
    ['', 1000],
    ['2.35', 2350],
  ])('saves a pulse of %j seconds as %i ms', async (typed, ms) => {
    const user = await edit(gate(driver_defaults('usb_hid'), { pulseMs: 3000 }));
    const pulse = within(dialog()).getByLabelText('Opening time (seconds)');
    expect(pulse).toHaveValue(3);
    await user.clear(pulse);
    if (typed) await user.type(pulse, typed);
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(stored()[0].pulseMs).toBe(ms));
  });

  it('keeps an unplugged HID board in the list and lists again on request', async () => {
    const user = await edit(gate({ kind: 'usb_hid', serial: 'OLD01', channel: 2 }));
    const board = within(dialog()).getByLabelText('Relay board');
    await waitFor(() =>
      expect(
        within(board)
          .getAllByRole('option')
          .map((o) => o.textContent),
      ).toEqual(['First one found', 'BITFT', 'OLD01']),
    );
    expect(board).toHaveValue('OLD01');
    const before = shell.called('gate_usb_devices').length;
    await user.click(within(dialog()).getByRole('button', { name: 'Look again' }));
    await waitFor(() => expect(shell.called('gate_usb_devices').length).toBe(before + 1));
    await user.click(within(dialog()).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(stored()[0].driver).toEqual({ kind: 'usb_hid', serial: 'OLD01', channel: 2 }));
  });

  it('tests with the values in the form without saving them, and stays open on a failure', async () => {
    open_answer = () => {
      throw '10.0.0.77: no address';
    };
    const original = gate({ kind: 'modbus', host: '10.0.0.9', port: 502, unit: 1, coil: 0 }, { name: 'Main' });
    const user = await edit(original);
    const form = within(dialog());
    await user.clear(form.getByLabelText('IP address'));
    await user.type(form.getByLabelText('IP address'), '10.0.0.77');
    await user.clear(form.getByLabelText('Coil'));
    await user.type(form.getByLabelText('Coil'), '1');
    await user.clear(form.getByLabelText('Opening time (seconds)'));
    await user.type(form.getByLabelText('Opening time (seconds)'), '1.5');
    await user.click(form.getByRole('button', { name: 'Test' }));
    expect(await screen.findByText('Main did not open: 10.0.0.77: no address')).toBeInTheDocument();
    expect(shell.called('gate_open')).toEqual([{ driver: { kind: 'modbus', host: '10.0.0.77', port: 502, unit: 1, coil: 1 }, pulseMs: 1500 }]);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(stored()).toEqual([original]);
  });

  it('disables Save and Test while the form is not valid', async () => {
    const user = await edit(gate({ kind: 'zkteco', host: '10.0.0.9', port: 4370, password: 0 }));
    const form = within(dialog());
    await user.clear(form.getByLabelText('Port'));
    expect(form.getByRole('button', { name: 'Save' })).toBeDisabled();
    expect(form.getByRole('button', { name: 'Test' })).toBeDisabled();
    await user.type(form.getByLabelText('Port'), '4370');
    expect(form.getByRole('button', { name: 'Save' })).toBeEnabled();
  });

  it('offers the gym and relay terminals and warns about terminals at different doors', async () => {
    relay_settings.set({ port: 8081, gymId: '9' });
    const user = await edit(gate(driver_defaults('modbus'), { fingerprint: 'none' }));
    const choice = within(dialog()).getByLabelText('Fingerprint terminals');
    // The way ("in") is worded by the devices page's dictionary entries.
    await waitFor(() =>
      expect(
        within(choice)
          .getAllByRole('option')
          .map((o) => o.textContent),
      ).toEqual([
        'No fingerprint terminal',
        'Every fingerprint terminal',
        expect.stringMatching(/^Front terminal · CQZ7231 · Main entrance · .+$/),
        expect.stringMatching(/^Pool terminal · CQZ9000 · Pool · .+$/),
        'RELAY01',
      ]),
    );
    expect(screen.queryByText(/different doors/)).not.toBeInTheDocument();
    await user.selectOptions(choice, 'all');
    expect(screen.getByText(/These terminals stand at different doors/)).toBeInTheDocument();
    expect(screen.getByText(/not set for this gym/)).toBeInTheDocument();
    expect(screen.getByText(/wired to its own lock/)).toBeInTheDocument();
    relay_settings.set({ port: 8081, gymId: GYM });
    await user.selectOptions(choice, 'CQZ7231');
    expect(screen.queryByText(/different doors/)).not.toBeInTheDocument();
    expect(screen.queryByText(/not set for this gym/)).not.toBeInTheDocument();
  });

  it('stores a changed box port before allowing it through the firewall', async () => {
    const user = await edit(gate(box_driver()));
    const form = within(dialog());
    const port = form.getByLabelText('Port of this PC for the boxes');
    await user.clear(port);
    await user.type(port, '8090');
    await user.click(form.getByRole('button', { name: 'Allow through the firewall' }));
    expect(await form.findByText('The boxes can reach this PC.')).toBeInTheDocument();
    expect(localStorage.getItem('tarvo.boxPort')).toBe('8090');
    expect(shell.called('boxes_allow_firewall')).toEqual([{ port: 8090 }]);
    expect(shell.called('boxes_listen')).toEqual([{ port: 8090 }]);
  });
});

describe('accessibility', () => {
  // Contrast needs a real browser; names, labels and roles can be checked here.
  async function violations() {
    const result = await axe.run(document.body, { rules: { 'color-contrast': { enabled: false }, region: { enabled: false } } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }

  it.each<[string, Gate]>([
    ['a C3 gate', c3_gate()],
    ['a web box', gate(box_driver())],
    ['a USB relay', gate({ kind: 'usb_serial', port: 'COM3', channel: 1 }, { fingerprint: 'all' })],
  ])('names every control of the card and the form for %s', async (_, g) => {
    gate_list.set(GYM, [g]);
    const user = card();
    expect(await violations()).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Edit Turnstile' }));
    await screen.findByRole('dialog');
    expect(await violations()).toEqual([]);
  });
});

describe('open buttons for the live screen', () => {
  it('says "Open gate" and "Open way out" for a single gate', () => {
    gate_list.set(GYM, [c3_gate()]);
    in_gym(<GateOpenButtons gymId={GYM} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Open gate', 'Open way out']);
  });

  it('names each gate when there are several, and shows progress only on the button pressed', async () => {
    let finish: () => void = () => {};
    open_answer = () => new Promise<null>((resolve) => (finish = () => resolve(null)));
    gate_list.set(GYM, [c3_gate({ id: 'a', name: 'Hall' }), gate(box_driver({ exitPath: '' }), { id: 'b', name: 'Pool box' })]);
    const user = in_gym(<GateOpenButtons gymId={GYM} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Hall', 'Hall · Way out', 'Pool box']);
    await user.click(screen.getByRole('button', { name: 'Pool box' }));
    expect(screen.getByRole('button', { name: 'Pool box' })).toHaveAttribute('aria-busy', 'true');
    expect(screen.getByRole('button', { name: 'Hall' })).not.toHaveAttribute('aria-busy');
    act(() => finish());
    expect(await screen.findByText('Pool box opened')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Pool box' })).not.toHaveAttribute('aria-busy');
  });
});
