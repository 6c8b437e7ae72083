import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { relay_settings, type RelayStatus } from '@/lib/gates';
import '@/lib/i18n';
import { PcAddressPanel } from './components/pc-address-panel';
import { RelayCard } from './components/relay-card';
import { GYM, render_in_gym } from './test-kit';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const RELAY_KEY = 'tarvo.fingerprintRelay';

function relay_status(patch: Partial<RelayStatus> = {}): RelayStatus {
  return { running: true, port: 8081, addresses: ['192.168.1.20'], terminals: [], waiting: 0, server_reachable: true, ...patch };
}

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('relay_status', () => relay_status());
  shell.on('relay_start', ({ port }) => relay_status({ port: Number(port) }));
  shell.on('relay_stop', () => relay_status({ running: false, port: null }));
  shell.on('relay_allow_firewall', () => null);
  shell.on('diag_system', () => ({ adapters: [] }));
});

describe('terminal relay card', () => {
  it.each([
    { before: { gymId: '9', port: 8081 }, note: true },
    { before: null, note: false },
  ])('turned on with settings $before: serves this gym and asks the firewall for the port', async ({ before, note }) => {
    if (before) localStorage.setItem(RELAY_KEY, JSON.stringify(before));
    const done = vi.spyOn(toast, 'success');
    render_in_gym(<RelayCard />);
    const toggle = screen.getByRole('switch', { name: 'Terminals talk to this PC' });
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    expect(screen.queryByText(/serves the terminals of another gym/) !== null).toBe(note);

    await userEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-checked', 'true'));
    expect(shell.called('relay_start')).toEqual([expect.objectContaining({ port: 8081 })]);
    expect(relay_settings.get()).toEqual({ gymId: GYM, port: 8081 });
    await waitFor(() => expect(shell.called('relay_allow_firewall')).toEqual([{ port: 8081 }]));
    expect(done).toHaveBeenCalledWith('The terminals can reach this PC.');
    expect(screen.queryByText(/serves the terminals of another gym/)).toBeNull();
  });

  it('asks the firewall again for a new port, and says when it was refused', async () => {
    localStorage.setItem(RELAY_KEY, JSON.stringify({ gymId: GYM, port: 8081 }));
    shell.on('relay_allow_firewall', () => {
      throw 'canceled';
    });
    const failed = vi.spyOn(toast, 'error');
    render_in_gym(<RelayCard />);
    const port = screen.getByLabelText('Port');
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();
    await userEvent.clear(port);
    await userEvent.type(port, '80');
    expect(save).toBeDisabled();
    await userEvent.type(port, '90');
    await userEvent.click(save);
    await waitFor(() => expect(shell.called('relay_allow_firewall')).toEqual([{ port: 8090 }]));
    expect(relay_settings.get()).toEqual({ gymId: GYM, port: 8090 });
    expect(failed).toHaveBeenCalledWith('The firewall rule was not added. Try again and accept the administrator prompt.');
  });

  it('keeps the settings when the relay cannot start and shows why', async () => {
    localStorage.setItem(RELAY_KEY, JSON.stringify({ gymId: '9', port: 8081 }));
    shell.on('relay_start', () => {
      throw 'port 8081: address in use';
    });
    const failed = vi.spyOn(toast, 'error');
    render_in_gym(<RelayCard />);
    await userEvent.click(screen.getByRole('switch', { name: 'Terminals talk to this PC' }));
    await waitFor(() => expect(failed).toHaveBeenCalled());
    render(failed.mock.calls[0][0] as ReactElement);
    expect(screen.getByText(/^Could not start:/)).toHaveTextContent('Could not start: port 8081: address in use');
    expect(relay_settings.get()).toEqual({ gymId: '9', port: 8081 });
    expect(shell.called('relay_allow_firewall')).toEqual([]);
  });

  it('while on, shows the terminals, the uploads waiting and the addresses to enter', async () => {
    localStorage.setItem(RELAY_KEY, JSON.stringify({ gymId: GYM, port: 8081 }));
    shell.on('relay_status', () =>
      relay_status({
        addresses: ['10.0.0.5', '192.168.1.20'],
        terminals: [{ serial_number: 'CJDE2201', ip: '192.168.1.40', last_seen: Date.now() - 60_000 }],
        waiting: 3,
        server_reachable: false,
      }),
    );
    render_in_gym(<RelayCard />);
    expect(await screen.findByText('CJDE2201 · 192.168.1.40')).toBeInTheDocument();
    expect(screen.getByText('Waiting to send to Tarvo: 3')).toHaveClass('bg-warning/10');
    expect(screen.getByText(/^Server address:/)).toHaveTextContent('Server address: 10.0.0.5 / 192.168.1.20');
  });

  it('turning off stops the relay and forgets the settings', async () => {
    localStorage.setItem(RELAY_KEY, JSON.stringify({ gymId: GYM, port: 8081 }));
    render_in_gym(<RelayCard />);
    const toggle = screen.getByRole('switch', { name: 'Terminals talk to this PC' });
    await userEvent.click(toggle);
    await waitFor(() => expect(toggle).toHaveAttribute('aria-checked', 'false'));
    expect(shell.called('relay_stop')).toHaveLength(1);
    expect(relay_settings.get()).toBeNull();
  });
});

describe('PC address panel', () => {
  const adapters = [
    {
      name: 'Ethernet',
      hardware: true,
      status: 'Up',
      gateway: '192.168.1.1',
      automatic: true,
      ipv4: [
        { address: '169.254.3.4', prefix: 16 },
        { address: '192.168.1.20', prefix: 24 },
      ],
    },
    { name: 'vEthernet (WSL)', hardware: false, status: 'Up', gateway: '172.20.0.1', automatic: true, ipv4: [{ address: '172.20.0.5', prefix: 20 }] },
    { name: 'Wi-Fi', hardware: true, status: 'Disconnected', gateway: '', automatic: true, ipv4: [{ address: '192.168.8.3', prefix: 24 }] },
    { name: "Desk's LAN", hardware: true, status: 'Up', gateway: '10.0.0.1', automatic: false, ipv4: [{ address: '10.0.0.5', prefix: 8 }] },
  ];

  it('lists the hardware connections that are up and have a router', async () => {
    shell.on('diag_system', () => ({ adapters }));
    render_in_gym(<PcAddressPanel />);
    const ethernet = (await screen.findByText('192.168.1.20')).closest('li') as HTMLElement;
    expect(within(ethernet).getByText('Automatic: the router can change it')).toBeInTheDocument();
    expect(within(ethernet).getByRole('button', { name: 'Fix this address' })).toBeInTheDocument();
    const desk = screen.getByText('10.0.0.5').closest('li') as HTMLElement;
    expect(within(desk).getByRole('button', { name: 'Back to automatic' })).toBeInTheDocument();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
  });

  it('says so when there is no connection, and shows a failed read as its text', async () => {
    shell.on('diag_system', () => {
      throw 'PowerShell did not answer';
    });
    render_in_gym(<PcAddressPanel />);
    expect(await screen.findByText('PowerShell did not answer')).toBeInTheDocument();
    expect(screen.getByText(/reserve the address for this PC/)).toBeInTheDocument();
  });

  it.each([
    {
      button: 'Fix this address',
      line: '192.168.1.20',
      error: null,
      fix: { kind: 'keep_address', adapter: 'Ethernet', address: '192.168.1.20', prefix: 24 },
      toast: ['success', 'The address is fixed.'],
    },
    {
      button: 'Back to automatic',
      line: '10.0.0.5',
      error: 'canceled',
      fix: { kind: 'auto_address', adapter: "Desk's LAN" },
      toast: ['error', 'Windows did not give the permission. Try again and answer Yes.'],
    },
    {
      button: 'Fix this address',
      line: '192.168.1.20',
      error: 'failed (1)',
      fix: { kind: 'keep_address', adapter: 'Ethernet', address: '192.168.1.20', prefix: 24 },
      toast: ['error', 'That did not work'],
    },
  ] as const)('"$button" asks first, sends $fix.kind and reports it', async ({ button, line, error, fix, toast: [kind, text] }) => {
    shell.on('diag_system', () => ({ adapters }));
    shell.on('diag_fix', () => {
      if (error) throw error;
      return null;
    });
    const shown = vi.spyOn(toast, kind);
    render_in_gym(<PcAddressPanel />);
    const item = (await screen.findByText(line)).closest('li') as HTMLElement;
    await userEvent.click(within(item).getByRole('button', { name: button }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent(fix.adapter);
    expect(shell.called('diag_fix')).toEqual([]);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(shown.mock.calls.map((call) => call[0])).toEqual([text]));
    expect(shell.called('diag_fix')).toEqual([{ fix }]);
    await waitFor(() => expect(shell.called('diag_system')).toHaveLength(2));
  });
});
