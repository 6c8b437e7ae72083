import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { Equipment, GymProfile } from './api';
import GymProfilePage from './components/gym-profile-page';

const refresh = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('@/lib/auth/auth-provider', () => ({ useAuth: () => ({ refresh }) }));

const CLOSED_WEEK = { saturday: null, sunday: null, monday: null, tuesday: null, wednesday: null, thursday: null, friday: null };

function gym(patch: Partial<GymProfile> = {}): GymProfile {
  return {
    id: Number(TEST_GYM),
    name: 'Iron Oran',
    description: 'Open plan gym',
    phone: '0550123456',
    email: null,
    wilaya: 'Oran',
    city: 'Bir El Djir',
    address: null,
    latitude: 36.7538,
    longitude: 3.0588,
    amenities: [],
    sports: [],
    opening_hours: { ...CLOSED_WEEK, saturday: ['07:00', '23:00'] },
    code: 'IRN4',
    logo: null,
    cover_image: null,
    ...patch,
  };
}

function item(patch: Partial<Equipment> = {}): Equipment {
  return { id: 'e1', name: 'Treadmill', category: 'Cardio', quantity: 4, status: 'available', image: 'https://hub.tarvo.app/img/t.jpg', ...patch };
}

let profile: GymProfile;
let equipment: Equipment[];
let saved: Record<string, unknown>[];
let added: FormData[];

beforeEach(() => {
  profile = gym();
  equipment = [];
  saved = [];
  added = [];
  refresh.mockClear();
  URL.createObjectURL = vi.fn(() => 'blob:picked');
  URL.revokeObjectURL = vi.fn();
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${TEST_GYM}`), () => HttpResponse.json({ data: profile })),
    http.put(api_url(`/gyms/${TEST_GYM}`), async ({ request }) => {
      saved.push((await request.json()) as Record<string, unknown>);
      return HttpResponse.json({ data: profile });
    }),
    http.get(api_url(`/gyms/${TEST_GYM}/equipment`), () => HttpResponse.json({ data: equipment })),
    http.post(api_url(`/gyms/${TEST_GYM}/equipment`), async ({ request }) => {
      added.push(await request.formData());
      return HttpResponse.json({ data: item() }, { status: 201 });
    }),
  );
});

afterEach(() => vi.unstubAllGlobals());

async function open_page() {
  const view = render_in_test_gym(<GymProfilePage />, { abilities: ['manage_gym'], role: 'owner', paths: ['/g/:gymId/profile'], path: `/g/${TEST_GYM}/profile` });
  await screen.findByDisplayValue('Iron Oran');
  return view;
}

const save = () => userEvent.click(screen.getByRole('button', { name: 'Save' }));
const day_line = (day: string) => screen.getByRole('checkbox', { name: day }).closest('li') as HTMLElement;

describe('the gym profile form', () => {
  it('opens Friday at 08:00 – 22:00, closes it again to null, and saves the week', async () => {
    await open_page();
    const friday = screen.getByRole('checkbox', { name: 'Friday' });
    expect(within(day_line('Friday')).getByText('Closed')).toBeInTheDocument();

    await userEvent.click(friday);
    expect(
      within(day_line('Friday'))
        .getAllByLabelText('Friday', { selector: 'input[type=time]' })
        .map((input) => (input as HTMLInputElement).value),
    ).toEqual(['08:00', '22:00']);
    await save();
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0].opening_hours).toEqual({ ...CLOSED_WEEK, saturday: ['07:00', '23:00'], friday: ['08:00', '22:00'] });

    await userEvent.click(friday);
    expect(within(day_line('Friday')).getByText('Closed')).toBeInTheDocument();
    await save();
    await waitFor(() => expect(saved).toHaveLength(2));
    expect((saved[1].opening_hours as Record<string, unknown>).friday).toBeNull();
  });

  it.each([
    { latitude: '', sent: null, map: false },
    { latitude: 'abc', sent: 'abc', map: false },
    { latitude: '35.6971', sent: '35.6971', map: true },
  ])('latitude "$latitude" is sent as $sent (map shown: $map)', async ({ latitude, sent, map }) => {
    await open_page();
    expect(screen.getByTitle('Location')).toHaveAttribute('src', expect.stringContaining('marker=36.7538,3.0588'));

    const field = screen.getByLabelText('Latitude');
    await userEvent.clear(field);
    if (latitude) await userEvent.type(field, latitude);
    await save();
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]).toMatchObject({ latitude: sent, longitude: '3.0588' });

    const frame = screen.queryByTitle('Location');
    if (!map) expect(frame).not.toBeInTheDocument();
    else {
      expect(frame).toHaveAttribute('src', 'https://www.openstreetmap.org/export/embed.html?bbox=3.0548,35.6946,3.0628,35.6996&layer=mapnik&marker=35.6971,3.0588');
      expect(frame).toHaveAttribute('sandbox', 'allow-scripts allow-same-origin');
      expect(frame).toHaveAttribute('referrerpolicy', 'no-referrer');
    }
  });

  it('fills the location from the browser with 6 decimals, and says so when it cannot', async () => {
    const failure = vi.spyOn(toast, 'error');
    let answer: 'yes' | 'no' = 'yes';
    vi.stubGlobal('navigator', {
      ...navigator,
      geolocation: {
        getCurrentPosition: (ok: PositionCallback, fail: PositionErrorCallback, options: PositionOptions) => {
          expect(options.enableHighAccuracy).toBe(true);
          if (answer === 'yes') ok({ coords: { latitude: 35.69712345, longitude: -0.63081 } } as GeolocationPosition);
          else fail({ code: 1, message: 'denied' } as GeolocationPositionError);
        },
      },
    });
    await open_page();
    await userEvent.click(screen.getByRole('button', { name: 'Use my location' }));
    expect(screen.getByLabelText('Latitude')).toHaveValue('35.697123');
    expect(screen.getByLabelText('Longitude')).toHaveValue('-0.630810');

    answer = 'no';
    await userEvent.click(screen.getByRole('button', { name: 'Use my location' }));
    await waitFor(() => expect(failure).toHaveBeenCalledWith("Couldn't get your location"));
  });

  it('sends the sports and amenities ticked, refreshes the user data, then clears the field errors', async () => {
    const failure = vi.spyOn(toast, 'error');
    let refuse = true;
    server.use(
      http.put(api_url(`/gyms/${TEST_GYM}`), async ({ request }) => {
        saved.push((await request.json()) as Record<string, unknown>);
        if (refuse)
          return HttpResponse.json({ message: 'The given data was invalid.', errors: { 'sports.0': ['Unknown sport.'], email: ['Not an email.'] } }, { status: 422 });
        return HttpResponse.json({ data: profile });
      }),
    );
    await open_page();
    await userEvent.click(screen.getByRole('button', { name: 'Boxing' }));
    await userEvent.click(screen.getByRole('button', { name: 'Air conditioning' }));
    await save();

    expect(await screen.findByText('Unknown sport.')).toBeInTheDocument();
    expect(screen.getByText('Not an email.')).toBeInTheDocument();
    expect(failure).toHaveBeenCalled();
    expect(saved[0]).toMatchObject({ sports: ['boxing'], amenities: ['AC'], name: 'Iron Oran', wilaya: 'Oran' });
    expect(refresh).not.toHaveBeenCalled();

    refuse = false;
    await save();
    await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    expect(screen.queryByText('Unknown sport.')).not.toBeInTheDocument();
    expect(screen.queryByText('Not an email.')).not.toBeInTheDocument();
  });
});

describe('the equipment list', () => {
  const photo = () => new File(['x'], 'bench.png', { type: 'image/png' });
  const add = () => userEvent.click(screen.getByRole('button', { name: 'Add' }));
  const sent = (form: FormData) => ({
    name: form.get('name'),
    category: form.get('category'),
    quantity: form.get('quantity'),
    image: (form.get('image') as File | null)?.type,
  });

  it('adds nothing without a name, asks for a photo, and sends "General" and quantity 1 as fallbacks', async () => {
    const failure = vi.spyOn(toast, 'error');
    await open_page();
    expect(await screen.findByText('No equipment listed yet')).toBeInTheDocument();

    await userEvent.type(screen.getByLabelText('Equipment name'), '   ');
    await add();
    expect(failure).not.toHaveBeenCalled();

    await userEvent.type(screen.getByLabelText('Equipment name'), 'Bench');
    await add();
    expect(failure).toHaveBeenCalledWith('Add a photo of the equipment');
    expect(added).toHaveLength(0);

    await userEvent.upload(screen.getByLabelText('Equipment photo'), photo());
    await userEvent.clear(screen.getByLabelText('Quantity'));
    await userEvent.type(screen.getByLabelText('Quantity'), '0');
    await add();
    await waitFor(() => expect(added).toHaveLength(1));
    expect(sent(added[0])).toEqual({ name: 'Bench', category: 'General', quantity: '1', image: 'image/png' });
    await waitFor(() => expect(screen.getByLabelText('Equipment name')).toHaveValue(''));
    expect(screen.getByLabelText('Quantity')).toHaveValue(1);
  });

  it('keeps the category typed for the next add', async () => {
    await open_page();
    const add_one = async (name: string) => {
      await userEvent.upload(screen.getByLabelText('Equipment photo'), photo());
      await userEvent.type(screen.getByLabelText('Equipment name'), name);
      await add();
      await waitFor(() => expect(screen.getByLabelText('Equipment name')).toHaveValue(''));
    };
    await userEvent.type(screen.getByLabelText('Category'), 'Free weights');
    await add_one('Bench');
    await add_one('Rack');
    expect(added.map((form) => [form.get('name'), form.get('category')])).toEqual([
      ['Bench', 'Free weights'],
      ['Rack', 'Free weights'],
    ]);
    expect(screen.getByLabelText('Category')).toHaveValue('Free weights');
  });

  it('shows a refused add by its photo error', async () => {
    const failure = vi.spyOn(toast, 'error');
    server.use(
      http.post(api_url(`/gyms/${TEST_GYM}/equipment`), () =>
        HttpResponse.json({ message: 'The given data was invalid.', errors: { image: ['The photo must be an image.'] } }, { status: 422 }),
      ),
    );
    await open_page();
    await userEvent.upload(screen.getByLabelText('Equipment photo'), photo());
    await userEvent.type(screen.getByLabelText('Equipment name'), 'Bench');
    await add();
    await waitFor(() => expect(failure).toHaveBeenCalled());
    const { container } = render(failure.mock.calls[0][0] as React.ReactElement);
    expect(container).toHaveTextContent('The photo must be an image.');
    expect(screen.getByLabelText('Equipment name')).toHaveValue('Bench');
  });

  it('changes an item: its status at once, a new photo as a PUT through POST, and delete', async () => {
    equipment = [item(), item({ id: 'e2', name: 'Leg press', image: null, status: 'out_of_order', quantity: 1 })];
    const calls: string[] = [];
    let photo_form: FormData | null = null;
    server.use(
      http.put(api_url(`/gyms/${TEST_GYM}/equipment/:id`), async ({ request, params }) => {
        calls.push(`PUT ${String(params.id)} ${JSON.stringify(await request.json())}`);
        return HttpResponse.json({ data: null });
      }),
      http.post(api_url(`/gyms/${TEST_GYM}/equipment/:id`), async ({ request, params }) => {
        photo_form = await request.formData();
        calls.push(`POST ${String(params.id)}`);
        return HttpResponse.json({ data: null });
      }),
      http.delete(api_url(`/gyms/${TEST_GYM}/equipment/:id`), ({ params }) => {
        calls.push(`DELETE ${String(params.id)}`);
        return HttpResponse.json({ data: null });
      }),
    );
    await open_page();
    const press = (await screen.findByText('Leg press')).closest('li') as HTMLElement;
    expect(within(press).getByText('!')).toBeInTheDocument();
    expect(within(press).getByText('Photo missing — click to add')).toBeInTheDocument();
    const treadmill = screen.getByText('Treadmill').closest('li') as HTMLElement;
    expect(within(treadmill).queryByText('!')).not.toBeInTheDocument();
    expect(within(treadmill).getByText('Cardio')).toBeInTheDocument();

    await userEvent.selectOptions(within(treadmill).getByRole('combobox'), 'maintenance');
    await userEvent.upload(within(press).getByLabelText('Photo missing — click to add'), photo());
    await userEvent.click(within(press).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(calls).toHaveLength(3));
    expect(calls).toEqual(['PUT e1 {"status":"maintenance"}', 'POST e2', 'DELETE e2']);
    expect(photo_form!.get('_method')).toBe('PUT');
    expect(photo_form!.get('image')).toMatchObject({ type: 'image/png', size: 1 });
  });
});
