import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { expect, it } from 'vitest';
import { make_query_client } from '@/lib/api/query-client';
import { GymContext, gym_value } from '@/lib/gym';
import { driver_defaults } from '../gate-form';
import { gate_list } from '@/lib/gates';
import { GateOpenButtons, GatesCard } from '../index';

it('shows neither the card nor open buttons in a plain browser, where no gate can open', () => {
  gate_list.set('4', [{ id: 'g1', name: 'Hall', driver: driver_defaults('modbus'), pulseMs: 1000, exitDoor: null, desk: true, fingerprint: 'all', sectionId: null }]);
  const value = gym_value({ gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'manager', abilities: ['manage_gym'] });
  const { container } = render(
    <QueryClientProvider client={make_query_client()}>
      <GymContext.Provider value={value}>
        <GatesCard devices={[]} />
        <GateOpenButtons gymId="4" />
      </GymContext.Provider>
    </QueryClientProvider>,
  );
  expect(container).toBeEmptyDOMElement();
});
