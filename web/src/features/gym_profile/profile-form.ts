/**
 * The profile form: its values from the gym, the body it saves, the opening
 * hours toggle and how the typed coordinates are read.
 */
import { DAYS, type Day, type GymProfile, type OpeningHours } from './api';

/** The amenities a gym may list, stored by these values, in the order shown. */
export const AMENITIES = ['Parking', 'Showers', 'Lockers', 'Cardio', 'Sauna', 'Hammam', 'Women hours', 'AC', 'WiFi', 'Coaching', 'Cafe'] as const;

/** The times a day gets when it is switched on. */
export const DEFAULT_HOURS: [string, string] = ['08:00', '22:00'];

export type ProfileForm = {
  name: string;
  description: string;
  phone: string;
  email: string;
  wilaya: string;
  city: string;
  address: string;
  latitude: string;
  longitude: string;
  amenities: string[];
  sports: string[];
  opening_hours: OpeningHours;
};

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));

function hours_of(saved: GymProfile['opening_hours']): OpeningHours {
  const hours = {} as OpeningHours;
  for (const day of DAYS) {
    const pair = saved?.[day];
    hours[day] = Array.isArray(pair) && pair.length === 2 ? [String(pair[0]), String(pair[1])] : null;
  }
  return hours;
}

export function profile_form(gym: GymProfile): ProfileForm {
  return {
    name: text(gym.name),
    description: text(gym.description),
    phone: text(gym.phone),
    email: text(gym.email),
    wilaya: text(gym.wilaya),
    city: text(gym.city),
    address: text(gym.address),
    latitude: text(gym.latitude),
    longitude: text(gym.longitude),
    amenities: [...(gym.amenities ?? [])],
    sports: [...(gym.sports ?? [])],
    opening_hours: hours_of(gym.opening_hours),
  };
}

/** A coordinate as typed, or null when nothing is typed. */
function typed_or_null(value: string): string | null {
  const trimmed = value.trim();
  return trimmed === '' ? null : trimmed;
}

/** What PUT /gyms/{g} receives: every field, the coordinates as typed (null when empty). */
export function profile_body(form: ProfileForm) {
  return {
    name: form.name,
    description: form.description,
    phone: form.phone,
    email: form.email,
    wilaya: form.wilaya === '' ? null : form.wilaya,
    city: form.city,
    address: form.address,
    latitude: typed_or_null(form.latitude),
    longitude: typed_or_null(form.longitude),
    amenities: form.amenities,
    sports: form.sports,
    opening_hours: form.opening_hours,
  };
}

/** The week with one day switched on (from 08:00 to 22:00) or off (closed: null). */
export function toggle_day(hours: OpeningHours, day: Day, open: boolean): OpeningHours {
  return { ...hours, [day]: open ? [...DEFAULT_HOURS] : null };
}

/** The week with one of a day's two times changed. */
export function set_day_time(hours: OpeningHours, day: Day, index: 0 | 1, time: string): OpeningHours {
  const pair = hours[day];
  if (!pair) return hours;
  const next: [string, string] = [pair[0], pair[1]];
  next[index] = time;
  return { ...hours, [day]: next };
}

/** The list with the value added or removed. */
export function toggle_value(list: string[], value: string, on: boolean): string[] {
  const without = list.filter((item) => item !== value);
  return on ? [...without, value] : without;
}

function coordinate(value: string, limit: number): number | null {
  const trimmed = value.trim();
  if (trimmed === '') return null;
  const number = Number(trimmed);
  return Number.isFinite(number) && Math.abs(number) <= limit ? number : null;
}

/** The point the typed coordinates name, or null unless both read as numbers on the globe. */
export function map_point(latitude: string, longitude: string): { latitude: number; longitude: number } | null {
  const lat = coordinate(latitude, 90);
  const lon = coordinate(longitude, 180);
  return lat === null || lon === null ? null : { latitude: lat, longitude: lon };
}

/** The equipment quantity typed, or 1 when it is not a positive whole number. */
export function equipment_quantity(typed: string): number {
  const number = Number(typed);
  return Number.isInteger(number) && number >= 1 ? number : 1;
}

export const DEFAULT_CATEGORY = 'General';
