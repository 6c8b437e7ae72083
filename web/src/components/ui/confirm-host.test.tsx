import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { ask_confirm, ask_text, confirm_state } from '@/lib/confirm';
import { ConfirmHost } from './confirm-host';

describe('ask_text', () => {
  afterEach(() => confirm_state.get().request?.answer(false));

  it('answers the trimmed text on Enter, and gives the next question an empty field', async () => {
    render(<ConfirmHost />);
    let first!: Promise<string | null>;
    act(() => void (first = ask_text({ label: 'Reason', confirm_label: 'Void' })));
    await userEvent.type(screen.getByLabelText('Reason'), '  Scanned twice {Enter}');
    await expect(first).resolves.toBe('Scanned twice');

    let second!: Promise<string | null>;
    act(() => void (second = ask_text({ label: 'Reason', confirm_label: 'Void' })));
    expect(screen.getByLabelText('Reason')).toHaveValue('');
    await userEvent.click(screen.getByRole('button', { name: 'Void' }));
    await expect(second).resolves.toBe('');
  });

  it('answers null when another question replaces it', async () => {
    render(<ConfirmHost />);
    let text!: Promise<string | null>;
    act(() => void (text = ask_text({ label: 'Reason', confirm_label: 'Void' })));
    act(() => void ask_confirm({ message: 'Sure?', confirm_label: 'Yes' }));
    await expect(text).resolves.toBeNull();
    expect(screen.queryByLabelText('Reason')).not.toBeInTheDocument();
    expect(screen.getByText('Sure?')).toBeInTheDocument();
  });
});
