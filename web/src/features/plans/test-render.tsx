import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ConfirmHost } from '@/components/ui';
import { make_query_client } from '@/lib/api/query-client';
import type { Ability, Gym } from '@/lib/auth/types';
import { GymContext, gym_value } from '@/lib/gym';
import type { Group } from '@/lib/plans/types';

export const GYM_ID = '4';

/** One piece of a gym's pages, in gym 4 ("Iron Oran") with the abilities given, on a fresh cache. */
export function render_in_gym(ui: ReactNode, { abilities = ['manage_plans'] as Ability[], gym = {} as Partial<Gym> & Record<string, unknown> } = {}) {
  const client = make_query_client();
  const value = gym_value({ gym: { id: 4, name: 'Iron Oran', code: 'IRN4', ...gym }, role: 'manager', abilities });
  const view = render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <GymContext.Provider value={value}>{ui}</GymContext.Provider>
        <ConfirmHost />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { ...view, client };
}

export { plan } from '@/testing/fixtures';

/** A group as the groups list gives it: "Kids judo", full (10 of 10), twice a week. */
export const group = (patch: Partial<Group> = {}): Group => ({
  id: 'g1',
  name: 'Kids judo',
  description: null,
  capacity: 10,
  members_count: 10,
  coach_id: null,
  coach_name: 'Nadia',
  color: '#65a30d',
  sport: 'judo',
  is_active: true,
  schedule: [
    { day: 5, start: '10:00', end: '11:00' },
    { day: 6, start: '18:00', end: '19:30' },
  ],
  ...patch,
});
