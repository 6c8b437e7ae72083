import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { gate_list, type Gate } from '@/lib/gates';
import { token_holder } from '@/lib/desktop/secrets';
import { fake_secrets } from '@/testing/fake-shell';
import { render_at } from '@/testing/render';
import { api_url, server } from '@/testing/server';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const user = { id: 1, name: 'Amel Haddad', phone: '0555123456', roles: [] };
const gym_entry = { gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'owner', abilities: ['manage_gym'] };

const gate: Gate = {
  id: 'g1',
  name: 'Turnstile',
  driver: { kind: 'modbus', host: '192.168.10.201', port: 502, unit: 1, coil: 0 },
  pulseMs: 1000,
  desk: true,
  fingerprint: 'none',
};

async function sign_in(signed_in: boolean) {
  fake_secrets(shell, signed_in ? { 'api-token': 'tok' } : {});
  await token_holder.load();
  server.use(
    http.get(api_url('/auth/me'), () => (signed_in ? HttpResponse.json({ data: user }) : HttpResponse.json({ message: 'Unauthenticated.' }, { status: 401 }))),
    http.get(api_url('/me/managed-gyms'), () => HttpResponse.json({ data: [gym_entry] })),
    http.get(api_url('/gyms/4/devices'), () => HttpResponse.json({ data: { devices: [], server: { host: null, port: null } } })),
    http.get(`https://hub.tarvo.app/api/v1/server`, () => HttpResponse.json({ data: { app: 'tarvo', gym: null } })),
  );
}

beforeEach(() => {
  shell.calls.length = 0;
  for (const name of ['tray_labels', 'host_status', 'relay_status', 'boxes_status', 'c3_status', 'c3_watch', 'boxes_listen']) shell.on(name, () => null);
  shell.on('host_available', () => false);
  shell.on('plugin:updater|check', () => null);
  shell.on('plugin:autostart|is_enabled', () => true);
  shell.on('diag_internet', () => ({ online: true, dns: true, ms: 30, server_time: Date.now(), error: null }));
  // A device cabled straight to a second adapter that holds only a self-assigned address.
  shell.on('diag_system', () => ({
    adapters: [
      { name: 'Ethernet', hardware: true, status: 'Up', gateway: '192.168.1.1', ipv4: [{ address: '192.168.1.20', prefix: 24 }] },
      { name: 'Ethernet 2', hardware: true, status: 'Up', gateway: null, ipv4: [{ address: '169.254.9.9', prefix: 16 }] },
    ],
    zk: [],
    disk: { free: 80 * 1_073_741_824, drive: 'C:' },
  }));
  shell.on('diag_reach', () => ({ error: null, tcp_error: null, via: '192.168.1.20', ping: false, ping_ms: null, tcp: false }));
  gate_list.set('4', [gate]);
});

async function gate_result() {
  const title = await screen.findByText('Turnstile', {}, { timeout: 8000 });
  return title.closest('li') as HTMLElement;
}

describe('troubleshoot page', () => {
  it('signed out: no gate test and no program restart, but the repairs of this PC stay', async () => {
    await sign_in(false);
    render_at('/troubleshoot');
    const item = await gate_result();
    expect(within(item).getByText('The device is cabled to Ethernet 2, but this PC has no address on that network.')).toBeInTheDocument();
    expect(within(item).getByRole('button', { name: 'Give this PC the address 192.168.10.100' })).toBeInTheDocument();
    expect(within(item).queryByRole('button', { name: 'Test the gate' })).not.toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save the report' })).toBeEnabled());
    expect(screen.queryByRole('button', { name: 'Restart Tarvo' })).not.toBeInTheDocument();
  });

  it('signed in: the gate test asks first and the program restart is offered', async () => {
    await sign_in(true);
    shell.on('gate_open', () => null);
    render_at('/troubleshoot');
    const item = await gate_result();
    await userEvent.click(await within(item).findByRole('button', { name: 'Test the gate' }));
    const dialog = await screen.findByRole('dialog', { name: 'Test the gate' });
    expect(dialog).toHaveTextContent('Turnstile will open once. Continue?');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(shell.called('gate_open')).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Restart Tarvo' })).toBeInTheDocument();
  });

  it.each([
    { error: 'canceled', shown: 'Windows did not give the permission. Try again and answer Yes.' },
    { error: 'netsh failed: 1', shown: 'That did not work' },
  ])('a repair failing with "$error" says so', async ({ error, shown }) => {
    await sign_in(false);
    shell.on('diag_fix', () => {
      throw error;
    });
    const failed = vi.spyOn(toast, 'error');
    render_at('/troubleshoot');
    const item = await gate_result();
    await userEvent.click(within(item).getByRole('button', { name: 'Give this PC the address 192.168.10.100' }));
    await waitFor(() => expect(failed.mock.calls.map((call) => call[0])).toEqual([shown]));
    expect(shell.called('diag_fix')).toEqual([{ fix: { kind: 'static_ip', adapter: 'Ethernet 2', address: '192.168.10.100', prefix: 24 } }]);
  });
});
