import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { KioskCard } = await import('./components/kiosk-card');

const GYM = '4';

describe('in the desktop program', () => {
  it('opens the door kiosk in a window of its own', async () => {
    shell.on('plugin:window|get_all_windows', () => ['main']);
    shell.on('plugin:webview|create_webview_window', () => null);
    render(<KioskCard gymId={GYM} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open the door kiosk' }));
    await waitFor(() =>
      expect(shell.called('plugin:webview|create_webview_window')).toEqual([
        { options: expect.objectContaining({ label: `entrance-${GYM}`, url: `/g/${GYM}/entrance` }) },
      ]),
    );
  });
});
