import { describe, expect, it } from 'vitest';
import type { GymProfile } from './api';
import { equipment_quantity, map_point, profile_body, profile_form, toggle_day } from './profile-form';

const gym: GymProfile = {
  id: 4,
  name: 'Iron Oran',
  description: null,
  phone: '0550 12 34 56',
  email: null,
  wilaya: 'Oran',
  city: 'Bir El Djir',
  address: null,
  latitude: 35.6971,
  longitude: -0.6308,
  amenities: ['Parking'],
  sports: ['boxing'],
  opening_hours: { saturday: ['08:00', '22:00'], friday: null },
  code: 'IRN4',
  logo: null,
  cover_image: null,
};

describe('the profile form', () => {
  it('starts from the gym: empty texts for nulls, coordinates as text, every day present', () => {
    const form = profile_form(gym);
    expect(form).toMatchObject({ description: '', email: '', latitude: '35.6971', longitude: '-0.6308' });
    expect(form.opening_hours).toEqual({
      saturday: ['08:00', '22:00'],
      sunday: null,
      monday: null,
      tuesday: null,
      wednesday: null,
      thursday: null,
      friday: null,
    });
  });

  it('switches a day on at 08:00 – 22:00 and off to closed, leaving the other days', () => {
    const hours = profile_form(gym).opening_hours;
    const open = toggle_day(hours, 'friday', true);
    expect(open.friday).toEqual(['08:00', '22:00']);
    expect(open.saturday).toBe(hours.saturday);
    expect(toggle_day(open, 'friday', false).friday).toBeNull();
    expect(toggle_day(open, 'saturday', false)).toMatchObject({ saturday: null, friday: ['08:00', '22:00'] });
  });

  it.each([
    { latitude: '', longitude: '3.0588', sent: [null, '3.0588'], point: null },
    { latitude: '   ', longitude: '', sent: [null, null], point: null },
    { latitude: 'abc', longitude: '3.0588', sent: ['abc', '3.0588'], point: null },
    { latitude: '36,75', longitude: '3.0588', sent: ['36,75', '3.0588'], point: null },
    { latitude: '95', longitude: '3', sent: ['95', '3'], point: null },
    { latitude: ' 36.7538 ', longitude: '3.0588', sent: ['36.7538', '3.0588'], point: { latitude: 36.7538, longitude: 3.0588 } },
    { latitude: '0', longitude: '0', sent: ['0', '0'], point: { latitude: 0, longitude: 0 } },
  ])('latitude "$latitude", longitude "$longitude": sent as $sent, map $point', ({ latitude, longitude, sent, point }) => {
    const body = profile_body({ ...profile_form(gym), latitude, longitude });
    expect([body.latitude, body.longitude]).toEqual(sent);
    expect(map_point(latitude, longitude)).toEqual(point);
  });

  it('sends no wilaya when "—" is chosen', () => {
    expect(profile_body({ ...profile_form(gym), wilaya: '' }).wilaya).toBeNull();
  });

  it.each([
    ['3', 3],
    ['', 1],
    ['0', 1],
    ['-2', 1],
    ['1.5', 1],
    ['x', 1],
  ])('equipment quantity "%s" is sent as %i', (typed, quantity) => {
    expect(equipment_quantity(typed)).toBe(quantity);
  });
});
