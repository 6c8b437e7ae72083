import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { Gate } from '@/lib/gates';

await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { drop_in_gate, gate_list } = await import('@/lib/gates');
const { DeskTurnstileCard } = await import('./settings-page');

const GYM = '4';
const gate = (desk: boolean): Gate => ({
  id: desk ? 'front' : 'side',
  name: desk ? 'Front turnstile' : 'Side door',
  driver: { kind: 'modbus', host: '192.168.1.50', port: 502, unit: 1, coil: 0 },
  pulseMs: 1000,
  desk,
  fingerprint: 'none',
});

describe('in the desktop program', () => {
  it('lets the single-session switch work only once a gate opens for the desk, following the gate list', () => {
    gate_list.set(GYM, [gate(false)]);
    render(
      <MemoryRouter>
        <DeskTurnstileCard gymId={GYM} />
      </MemoryRouter>,
    );
    const flag = screen.getByRole('switch', { name: 'Open the turnstile for a single session' });
    expect(flag).toBeDisabled();
    expect(screen.getByText(/No turnstile on this PC opens for its check-ins\./)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Set up a turnstile →' })).toHaveAttribute('href', `/g/${GYM}/devices`);

    act(() => gate_list.set(GYM, [gate(false), gate(true)]));
    expect(flag).toBeEnabled();
    expect(screen.queryByRole('link', { name: 'Set up a turnstile →' })).toBeNull();
    fireEvent.click(flag);
    expect(drop_in_gate.get(GYM)).toBe(true);
    expect(flag).toHaveAttribute('aria-checked', 'true');

    act(() => gate_list.set(GYM, [gate(false)]));
    expect(flag).toHaveAttribute('aria-checked', 'false');
  });
});
