import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect, it, vi } from 'vitest';
import '@/lib/i18n';
import { ApiError } from '@/lib/api/error';
import { LoadError } from './status';

it('shows why a read failed, as the server said it, and asks again from Retry', async () => {
  const retry = vi.fn();
  render(<LoadError heading="h1" error={new ApiError('Server tired.', 503)} onRetry={retry} />);
  expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Something went wrong. Please try again.');
  expect(screen.getByText('Server tired.').closest('bdi')).not.toBeNull();
  await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
  expect(retry).toHaveBeenCalledOnce();
});
