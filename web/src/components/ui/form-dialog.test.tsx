import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import '@/lib/i18n';
import { FormDialog } from './form-dialog';
import { Input } from './input';

function open_dialog(props: Partial<Parameters<typeof FormDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onSubmit = vi.fn();
  render(
    <FormDialog formId="test-form" title="New thing" busy={false} onClose={onClose} onSubmit={onSubmit} {...props}>
      <Input aria-label="Name" />
    </FormDialog>,
  );
  return { onClose, onSubmit };
}

describe('form dialog', () => {
  it('sends the form from the Save button and from Enter in a field, and Cancel closes it', async () => {
    const user = userEvent.setup();
    const { onClose, onSubmit } = open_dialog();
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await user.type(screen.getByLabelText('Name'), 'Judo{Enter}');
    expect(onSubmit).toHaveBeenCalledTimes(2);
    expect(onSubmit.mock.calls[0][0].defaultPrevented).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps Save disabled until it can save', () => {
    open_dialog({ canSave: false });
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
  });

  it.each([
    { lockWhileBusy: true, closes: 0 },
    { lockWhileBusy: false, closes: 1 },
  ])('while busy, with lockWhileBusy $lockWhileBusy, Escape closes it $closes time(s)', async ({ lockWhileBusy, closes }) => {
    const user = userEvent.setup();
    const { onClose } = open_dialog({ busy: true, lockWhileBusy });
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveProperty('disabled', lockWhileBusy);
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});
