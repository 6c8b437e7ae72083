import { act, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { card_reader_settings } from '@/lib/reader';
import { reader_swipe } from '@/testing/card-swipe';
import { AddMemberDialog } from './components/add-member-dialog';
import { plan, render_in_gym, serve_basics } from './test-kit';

beforeEach(() => serve_basics({ plans: [plan()] }));

/** A card swiped while the focus is in the dialog. */
const swipe = (text: string) => act(() => reader_swipe(text, { target: document.activeElement ?? document.body }));

describe('add member dialog with a card reader', () => {
  it('fills the card number from a swipe while the dialog is open', async () => {
    card_reader_settings.set({ enabled: true });
    render_in_gym(<AddMemberDialog onClose={vi.fn()} onCreated={vi.fn()} />);
    const badge = screen.getByLabelText(/RFID card number/);
    expect(badge).toHaveAccessibleDescription('Swipe the card on the reader to fill it in, or type its number.');
    expect(screen.getByLabelText('Full name')).toHaveFocus();
    swipe('0008106606');
    expect(badge).toHaveValue('8106606');
    expect(screen.getByLabelText('Full name')).toHaveValue('');
  });

  it('leaves the field to typing when the reader is off', () => {
    render_in_gym(<AddMemberDialog onClose={vi.fn()} onCreated={vi.fn()} />);
    const badge = screen.getByLabelText(/RFID card number/);
    expect(badge).toHaveAccessibleDescription('The card swiped at the gate. Empty when they have none.');
    swipe('0008106606');
    expect(badge).toHaveValue('');
  });
});
