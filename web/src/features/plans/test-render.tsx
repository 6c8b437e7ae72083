import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { ConfirmHost } from '@/components/ui';
import { make_query_client } from '@/lib/api/query-client';
import type { Ability, Gym } from '@/lib/auth/types';
import { GymContext, gym_value } from '@/lib/gym';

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
