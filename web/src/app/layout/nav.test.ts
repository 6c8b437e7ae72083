import { describe, expect, it } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { visible_nav } from './nav';

const can_only = (abilities: Ability[]) => (ability: Ability) => abilities.includes(ability);
const labels = (sections: ReturnType<typeof visible_nav>) => sections.flatMap((s) => s.items.map((i) => i.label));

describe('visible_nav', () => {
  it('a receptionist without manage_gym sees no posts, profile, settings or devices', () => {
    const receptionist = can_only(['view_dashboard', 'record_attendance', 'manage_members', 'sell_products', 'sell_sessions']);
    const items = labels(visible_nav('3', receptionist, '/g/3'));
    expect(items).toEqual(['nav.overview', 'nav.scanner', 'nav.attendance', 'nav.liveScreen', 'nav.plans', 'nav.members', 'nav.sell', 'nav.orders', 'nav.cash']);
  });

  it('drops a section with no visible item', () => {
    const sections = visible_nav('3', can_only(['record_attendance']), '/g/3');
    expect(sections.map((s) => s.id)).toEqual(['front-desk']);
  });

  it('the plans item leads to the first page the user may open and is current on all three', () => {
    const can = can_only(['approve_requests', 'sell_sessions']);
    for (const path of ['/g/3/requests', '/g/3/drop-ins', '/g/3/plans/7']) {
      const plans = visible_nav('3', can, path)[0].items[0];
      expect(plans).toMatchObject({ label: 'nav.plans', href: '/g/3/requests', current: true });
    }
  });

  it('an item is current on its path and below it; the overview only on its own', () => {
    const can = can_only(['view_dashboard', 'manage_members']);
    const at = (path: string) =>
      visible_nav('3', can, path)[0]
        .items.filter((i) => i.current)
        .map((i) => i.label);
    expect(at('/g/3')).toEqual(['nav.overview']);
    expect(at('/g/3/members/12')).toEqual(['nav.members']);
    expect(at('/g/3/membersx')).toEqual([]);
  });
});
