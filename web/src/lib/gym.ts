import { createContext, useContext } from 'react';
import type { Ability, GymEntry } from './auth/types';

export type GymValue = GymEntry & { gymId: string; can(ability: Ability): boolean };

export const GymContext = createContext<GymValue | null>(null);

export function gym_value(entry: GymEntry): GymValue {
  return { ...entry, gymId: String(entry.gym.id), can: (ability) => entry.abilities.includes(ability) };
}

/** The open gym, its role and abilities; only inside a gym's routes. */
export function useGym(): GymValue {
  const value = useContext(GymContext);
  if (!value) throw new Error('useGym outside a gym');
  return value;
}
