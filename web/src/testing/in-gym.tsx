import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { ConfirmHost } from '@/components/ui';
import { make_query_client } from '@/lib/api/query-client';
import type { Ability, Role } from '@/lib/auth/types';
import type { DoorEntries } from '@/lib/door';
import { GymContext, gym_value } from '@/lib/gym';
// The screens check members in through the app's door flow.
import '@/app/door';
import { DoorStandIn } from './door';

/** The gym the feature tests run in: gym 4, "Iron Oran", in dinars. */
export const TEST_GYM = '4';

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

export type InGymOptions = {
  abilities: Ability[];
  role: Role;
  /** The route patterns that show the element; any other path shows where the page went (test id "where"). */
  paths: string[];
  /** The path the router starts at. */
  path: string;
  /** Other details of the gym than its dinars (another currency, its city). */
  gym?: { currency?: string; city?: string };
  /** Door entry points that stand in for the app's flow (the others stay the app's). */
  door?: Partial<DoorEntries>;
};

/** One element inside the test gym, with a fresh query cache, a memory router and the confirm host. */
export function render_in_test_gym(element: ReactElement, { abilities, role, paths, path, gym: details, door = {} }: InGymOptions) {
  const gym = gym_value({ gym: { id: Number(TEST_GYM), name: 'Iron Oran', code: 'IRN4', currency: 'DZD', ...details } as never, role, abilities });
  const client = make_query_client();
  const router = createMemoryRouter([...paths.map((pattern) => ({ path: pattern, element })), { path: '*', element: <Where /> }], {
    initialEntries: [path],
  });
  const view = render(
    <GymContext.Provider value={gym}>
      <DoorStandIn door={door}>
        <QueryClientProvider client={client}>
          <RouterProvider router={router} />
          <ConfirmHost />
        </QueryClientProvider>
      </DoorStandIn>
    </GymContext.Provider>,
  );
  return { ...view, router, client };
}
