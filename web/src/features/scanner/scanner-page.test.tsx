import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CheckinResult } from '@/lib/checkin';
import { checkin_result } from '@/testing/fixtures';
import { card_reader_settings } from '@/lib/reader';
import { reader_swipe } from '@/testing/card-swipe';
import { format_time } from '@/lib/format';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import ScannerPage from './components/scanner-page';

const mocks = vi.hoisted(() => ({
  camera: { onCode: (_text: string) => undefined as void, busy: false },
  checkin_scan: vi.fn(),
  checkin_manual: vi.fn(),
  checkin_badge: vi.fn(),
  play_checkin_tone: vi.fn(async () => undefined),
}));

// The camera itself is tried in a real browser; here it is the codes it hands on.
vi.mock('./components/camera-scanner', () => ({
  CameraScanner: (props: { onCode(text: string): void; busy?: boolean }) => {
    mocks.camera.onCode = props.onCode;
    mocks.camera.busy = Boolean(props.busy);
    return <p>camera</p>;
  },
}));
vi.mock('@/lib/checkin', async (original) => ({
  ...(await original<typeof import('@/lib/checkin')>()),
  play_checkin_tone: mocks.play_checkin_tone,
}));

const samir = { id: 'm1', member_number: 42, full_name: 'Samir Benali', photo: null, status: 'active' };

function result(over: Partial<CheckinResult> = {}): CheckinResult {
  return checkin_result({
    message: 'Welcome! Check-in saved.',
    checkin: { id: 'c1', method: 'member_qr', checked_in_at: '2026-03-12T15:30:00Z', section_id: null },
    member: samir,
    ...over,
  });
}

function open_page() {
  const door = { checkin_scan: mocks.checkin_scan, checkin_manual: mocks.checkin_manual, checkin_badge: mocks.checkin_badge };
  return render_in_test_gym(<ScannerPage />, {
    abilities: ['record_attendance'],
    role: 'receptionist',
    paths: ['/g/:gymId/scanner'],
    path: `/g/${TEST_GYM}/scanner`,
    door,
  });
}

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function read(text: string) {
  await act(async () => mocks.camera.onCode(text));
  await settle();
}

const recent_list = () => screen.queryByRole('list', { name: 'Recent check-ins' });
/** Each recent check-in as "name or message | time or status". */
const recent_rows = () =>
  within(recent_list()!)
    .getAllByRole('listitem')
    .map((li) => `${li.querySelector('bdi')?.textContent} | ${li.lastElementChild?.textContent}`);
const AT = format_time('2026-03-12T15:30:00Z');

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse('2026-03-12T15:30:00Z') });
  mocks.checkin_scan.mockReset().mockResolvedValue(result());
  mocks.checkin_badge.mockReset().mockResolvedValue(result());
  mocks.play_checkin_tone.mockClear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the check-in page', () => {
  it('checks a code in once while it is read again within 4 seconds, and again after', async () => {
    open_page();
    await settle();
    await read('KP1:C:ABC123');
    await wait(3000);
    await read('  KP1:C:ABC123 ');
    await read('   ');
    expect(mocks.checkin_scan.mock.calls).toEqual([[TEST_GYM, 'KP1:C:ABC123']]);

    await wait(2000);
    await read('KP1:C:ABC123');
    expect(mocks.checkin_scan).toHaveBeenCalledTimes(2);
  });

  it('tells the camera a check-in is running until its answer comes', async () => {
    let answer: (value: CheckinResult) => void = () => undefined;
    mocks.checkin_scan.mockImplementationOnce(() => new Promise<CheckinResult>((resolve) => (answer = resolve)));
    open_page();
    await settle();
    expect(mocks.camera.busy).toBe(false);
    await read('KP1:C:AAA');
    expect(mocks.camera.busy).toBe(true);
    await act(async () => answer(result()));
    await settle();
    expect(mocks.camera.busy).toBe(false);
  });

  it('lets a different code through at once', async () => {
    open_page();
    await settle();
    await read('KP1:C:AAA');
    await read('KP1:C:BBB');
    expect(mocks.checkin_scan.mock.calls.map(([, text]) => text)).toEqual(['KP1:C:AAA', 'KP1:C:BBB']);
  });

  it.each<[string, Partial<CheckinResult>, string, string[]]>([
    ['a denied result without member', { status: 'denied', reason: 'invalid_code', message: 'Unknown code.', member: null, checkin: null }, 'Access denied', []],
    [
      'a queued result without member',
      { status: 'queued', message: 'Saved on this PC.', member: null, checkin: null, offline: true },
      'Saved offline',
      ['Saved on this PC. | Saved offline'],
    ],
    ['a granted member', {}, 'Access granted', [`Samir Benali | ${AT}`]],
  ])('shows %s and keeps it in the recent list only with a member or queued', async (_name, over, heading, rows) => {
    mocks.checkin_scan.mockResolvedValueOnce(result(over));
    open_page();
    await settle();
    await read('KP1:C:ABC123');
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(mocks.play_checkin_tone).toHaveBeenCalledWith(over.status ?? 'granted');
    if (rows.length === 0) expect(screen.getByText('No check-ins in this session yet')).toBeInTheDocument();
    else expect(recent_rows()).toEqual(rows);
  });

  it('keeps the last result 8 seconds, counted again from a newer result', async () => {
    mocks.checkin_scan
      .mockResolvedValueOnce(result())
      .mockResolvedValueOnce(result({ status: 'already_checked_in', reason: 'already_checked_in', message: 'Already in.', checkin: null }));
    open_page();
    await settle();
    expect(screen.getByRole('heading', { name: 'Ready to scan' })).toBeInTheDocument();
    await read('KP1:C:AAA');
    await wait(5000);
    await read('KP1:C:BBB');
    await wait(7000);
    expect(screen.getByRole('heading', { name: 'Already checked in' })).toBeInTheDocument();
    await wait(1000);
    expect(screen.queryByRole('heading', { name: 'Already checked in' })).not.toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Ready to scan' })).toBeInTheDocument();
    // Newest first; a result without a check-in shows its status.
    expect(recent_rows()).toEqual(['Samir Benali | Already checked in', `Samir Benali | ${AT}`]);
  });

  it('keeps the 12 newest check-ins', async () => {
    open_page();
    await settle();
    for (let n = 0; n < 14; n++) {
      mocks.checkin_scan.mockResolvedValueOnce(result({ member: { ...samir, id: `m${n}`, full_name: `Member ${n}` } }));
      await read(`KP1:C:${n}`);
    }
    expect(recent_rows()).toEqual(Array.from({ length: 12 }, (_, k) => `Member ${13 - k} | ${AT}`));
  });

  it('saves the chosen mode on this PC and opens in it next time', async () => {
    const first = open_page();
    await settle();
    expect(screen.getByText('camera')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'USB scanner' }));
    expect(localStorage.getItem('corvel.scanMode')).toBe('device');
    first.unmount();

    open_page();
    await settle();
    expect(screen.getByRole('textbox', { name: 'Waiting for scan…' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'USB scanner' })).toHaveAttribute('aria-pressed', 'true');
  });

  it.each(['camera', 'search', 'device'])('checks a card from the desk reader in at the desk in %s mode', async (mode) => {
    localStorage.setItem('corvel.scanMode', mode);
    card_reader_settings.set({ enabled: true, format: 'decimal' });
    open_page();
    await settle();
    reader_swipe('0008106606', { gap: 20 });
    await settle();
    expect(mocks.checkin_badge).toHaveBeenCalledWith(TEST_GYM, '8106606', { kind: 'desk' });
    expect(mocks.checkin_scan).not.toHaveBeenCalled();
    expect(screen.getByRole('heading', { name: 'Access granted' })).toBeInTheDocument();
  });
});

describe('the handheld scanner field', () => {
  beforeEach(() => localStorage.setItem('corvel.scanMode', 'device'));

  it('sends the typed code on Enter and empties the field', async () => {
    open_page();
    await settle();
    const field = screen.getByRole('textbox', { name: 'Waiting for scan…' });
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute('dir', 'ltr');
    expect(field).toHaveAttribute('autocomplete', 'off');
    fireEvent.change(field, { target: { value: 'KP1:C:ABC123' } });
    fireEvent.submit(field.closest('form')!);
    await settle();
    expect(mocks.checkin_scan).toHaveBeenCalledWith(TEST_GYM, 'KP1:C:ABC123');
    expect(field).toHaveValue('');
  });

  it('takes the focus back every second, but never from an open dialog', async () => {
    open_page();
    await settle();
    const field = screen.getByRole('textbox', { name: 'Waiting for scan…' });
    field.blur();
    await wait(1000);
    expect(field).toHaveFocus();

    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    const search = document.createElement('input');
    search.setAttribute('aria-label', 'Search a product');
    dialog.append(search);
    document.body.append(dialog);
    search.focus();
    await wait(3000);
    expect(search).toHaveFocus();

    // A dialog open with the focus on no field keeps it too.
    search.blur();
    await wait(2000);
    expect(field).not.toHaveFocus();
    dialog.remove();
    await wait(1000);
    expect(field).toHaveFocus();
  });

  it('leaves the focus in another field of the page', async () => {
    open_page();
    await settle();
    const other = document.createElement('input');
    other.setAttribute('aria-label', 'Note');
    document.body.append(other);
    other.focus();
    await wait(3000);
    expect(other).toHaveFocus();
    other.remove();
  });
});
