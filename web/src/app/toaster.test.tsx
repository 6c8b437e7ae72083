import { render, screen } from '@testing-library/react';
import { describe, it } from 'vitest';
import { load_toast } from '@/lib/toast';
import { report_missing_code } from './missing-code';
import { AppToaster } from './toaster';

// The toaster mounts once its code is in: what the page said before that still shows.
describe('the toaster, mounted after the first toasts', () => {
  it.each([
    ['a toast made through the library', async () => (await load_toast()).warning('Saved on this PC.'), 'Saved on this PC.'],
    ['code reported missing at boot', async () => report_missing_code(new Error('Failed to fetch chunk fr.js')), 'Failed to fetch chunk fr.js'],
  ])('shows %s', async (_case, before, text) => {
    await before();
    render(<AppToaster />);
    await screen.findByText(text);
  });
});
