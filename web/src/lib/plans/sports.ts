import i18n, { one_of } from '@/lib/i18n';

/** The sport keys a plan, section, group or gym may name, in the order they are offered. */
export const SPORTS = [
  'fitness',
  'bodybuilding',
  'crossfit',
  'cardio',
  'judo',
  'karate',
  'taekwondo',
  'boxing',
  'kickboxing',
  'mma',
  'bjj',
  'wrestling',
  'kung_fu',
  'aikido',
  'gymnastics',
  'dance',
  'yoga',
  'pilates',
  'swimming',
  'football',
  'basketball',
  'handball',
  'volleyball',
  'tennis',
  'athletics',
  'other',
] as const;

export type Sport = (typeof SPORTS)[number];

/** A sport's label; a key the dictionary does not know shows as itself. */
export function sport_label(key: string): string {
  const sport = one_of(SPORTS, key);
  return sport ? i18n.t(`sports.${sport}`) : key;
}
