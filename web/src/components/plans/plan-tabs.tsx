import { NavLink } from 'react-router';
import { useTranslation } from 'react-i18next';
import { usePendingCounts } from '@/lib/pending-counts';
import { Badge } from '@/components/ui';
import type { Ability } from '@/lib/auth/types';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';

const TABS: { path: string; ability: Ability; label: string }[] = [
  { path: 'plans', ability: 'manage_plans', label: 'nav.plans' },
  { path: 'requests', ability: 'approve_requests', label: 'nav.requests' },
  { path: 'drop-ins', ability: 'sell_sessions', label: 'nav.dropIns' },
];

/**
 * The front-desk tabs of the plans, requests and single-sessions pages: those
 * the user may open, none when fewer than two; the requests tab carries the
 * pending count.
 */
export function PlanTabs() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const pending = usePendingCounts(gymId, can('approve_requests'), false).requests;
  const tabs = TABS.filter((tab) => can(tab.ability));
  if (tabs.length < 2) return null;
  return (
    <nav aria-label={t('nav.plans')} className="mb-6 flex gap-1 overflow-x-auto border-b border-line">
      {tabs.map((tab) => (
        <NavLink
          key={tab.path}
          to={`/g/${gymId}/${tab.path}`}
          className={({ isActive }) =>
            class_join(
              '-mb-px inline-flex items-center gap-2 whitespace-nowrap border-b-2 px-4 py-2 text-sm font-semibold transition-colors',
              isActive ? 'border-primary text-fg' : 'border-transparent text-muted hover:text-fg',
            )
          }
        >
          {t(tab.label)}
          {tab.path === 'requests' && pending > 0 && <Badge tone="primary">{pending}</Badge>}
        </NavLink>
      ))}
    </nav>
  );
}
