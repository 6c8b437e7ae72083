import { createContext, useContext } from 'react';
import type { Ability, GymEntry } from './auth/types';
import { gym_today } from './format';

export type GymValue = GymEntry & { gymId: string; currency: string; can(ability: Ability): boolean };

export const GymContext = createContext<GymValue | null>(null);

export function gym_value(entry: GymEntry): GymValue {
  return { ...entry, gymId: String(entry.gym.id), currency: entry.gym.currency || 'DZD', can: (ability) => entry.abilities.includes(ability) };
}

/** The open gym, its role and abilities; only inside a gym's routes. */
export function useGym(): GymValue {
  const value = useContext(GymContext);
  if (!value) throw new Error('useGym outside a gym');
  return value;
}

/** The open gym's date today (its zone's; the default gym zone's outside a gym's routes). */
export function use_gym_today(): string {
  return gym_today(useContext(GymContext)?.gym.timezone);
}

/** The open gym's currency; the dinar outside a gym's routes. */
export function use_gym_currency(): string {
  return useContext(GymContext)?.currency ?? 'DZD';
}
