import { Check, ChevronDown, DoorOpen } from 'lucide-react';
import { useEffect, useMemo, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useLocation } from 'react-router';
import { Badge } from '@/components/ui/badge';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { UserText } from '@/components/ui/user-text';
import { useAuth } from '@/lib/auth/auth-provider';
import { class_join } from '@/lib/class-join';
import { is_desktop } from '@/lib/desktop/shell';
import { entrance_address, entrance_label } from '@/lib/desktop/window-names';
import { useGym } from '@/lib/gym';
import { nav_sections, visible_nav, type NavSection } from './nav';
import { usePendingCounts } from '@/lib/pending-counts';

const CLOSED_KEY = 'corvel.sidebar.closed';

function read_closed(): string[] | null {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(CLOSED_KEY) ?? 'null');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : null;
  } catch {
    return null;
  }
}

function store_closed(ids: string[]): void {
  try {
    localStorage.setItem(CLOSED_KEY, JSON.stringify(ids));
  } catch {
    // Storage unavailable: the sections keep their state for this page's life.
  }
}

function GymSwitcher() {
  const { t } = useTranslation();
  const { gyms } = useAuth();
  const { gym, gymId } = useGym();
  const face = (
    <div className="flex min-w-0 items-center gap-3">
      {gym.logo ? (
        <img src={gym.logo} alt="" className="size-10 shrink-0 rounded-lg object-cover" />
      ) : (
        <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-primary text-lg font-bold text-on-primary">
          {Array.from(gym.name)[0]?.toUpperCase()}
        </span>
      )}
      <div className="min-w-0 text-start">
        <UserText truncate className="text-sm font-semibold text-fg" data-testid="gym-name">
          {gym.name}
        </UserText>
        <div className="truncate text-xs text-muted">
          {t('gym.code')}{' '}
          <UserText dir="ltr" className="font-mono">
            {gym.code}
          </UserText>
        </div>
      </div>
    </div>
  );
  if (gyms.length <= 1) return <div className="px-3 py-3">{face}</div>;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger className="flex w-full items-center justify-between gap-2 rounded-xl px-3 py-3 hover:bg-subtle">
        {face}
        <ChevronDown className="size-4 shrink-0 text-muted" aria-hidden />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-60">
        <DropdownMenuLabel>{t('nav.switchGym')}</DropdownMenuLabel>
        {gyms.map((entry) => {
          const id = String(entry.gym.id);
          return (
            <DropdownMenuItem key={id} asChild active={id === gymId}>
              <Link to={`/g/${id}`}>
                <UserText truncate className="min-w-0 flex-1">
                  {entry.gym.name}
                </UserText>
                {id === gymId && <Check className="size-4" aria-hidden />}
              </Link>
            </DropdownMenuItem>
          );
        })}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function EntranceLink() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const address = entrance_address(gymId);
  const open_in_shell = (event: MouseEvent) => {
    if (!is_desktop) return;
    event.preventDefault();
    // The window code loads with the first press; windows fail silently, as they always do.
    void import('@/lib/desktop/windows')
      .then(({ open_entrance_window }) => open_entrance_window(address, entrance_label(gymId), `Tarvo · ${t('nav.entranceDisplay')}`))
      .catch(() => undefined);
  };
  return (
    <a
      href={address}
      target="_blank"
      rel="noopener"
      onClick={open_in_shell}
      className="flex items-center gap-2 rounded-lg border border-line px-3 py-2 text-sm font-medium text-fg hover:bg-subtle"
    >
      <DoorOpen className="size-4" aria-hidden />
      {t('nav.entranceDisplay')}
    </a>
  );
}

export function Sidebar() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const { pathname } = useLocation();
  const sections: NavSection[] = useMemo(() => visible_nav(gymId, can, pathname), [gymId, can, pathname]);
  const badges = usePendingCounts(gymId, can('approve_requests'), can('sell_products'));
  const current_section = sections.find((s) => s.current)?.id ?? null;

  const [closed, setClosed] = useState<string[]>(() => read_closed() ?? nav_sections.map((s) => s.id).filter((id) => id !== current_section));

  useEffect(() => {
    if (current_section === null) return;
    setClosed((ids) => {
      if (!ids.includes(current_section)) return ids;
      const next = ids.filter((id) => id !== current_section);
      store_closed(next);
      return next;
    });
  }, [current_section]);

  const toggle = (id: string) =>
    setClosed((ids) => {
      const next = ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id];
      store_closed(next);
      return next;
    });

  return (
    <aside className="flex w-64 shrink-0 flex-col border-e border-line bg-surface" data-testid="sidebar">
      <div className="border-b border-line p-2">
        <GymSwitcher />
      </div>
      <nav className="flex-1 overflow-y-auto p-2">
        {sections.map((section) => {
          const is_closed = closed.includes(section.id);
          const badge_sum = section.items.reduce((sum, item) => sum + (item.badge ? badges[item.badge] : 0), 0);
          return (
            <div key={section.id} className="mb-2">
              <button
                type="button"
                onClick={() => toggle(section.id)}
                aria-expanded={!is_closed}
                className="flex w-full items-center justify-between rounded-lg px-3 py-2 text-xs font-semibold uppercase tracking-wide text-muted hover:bg-subtle"
              >
                <span>{t(section.label)}</span>
                <span className="flex items-center gap-1.5">
                  {is_closed && badge_sum > 0 && <Badge tone="primary">{badge_sum}</Badge>}
                  {is_closed && <span className="tabular-nums">{section.items.length}</span>}
                  <ChevronDown className={class_join('size-3.5 transition-transform', is_closed && '-rotate-90 rtl:rotate-90')} aria-hidden />
                </span>
              </button>
              {!is_closed && (
                <ul className="mt-0.5 flex flex-col gap-0.5">
                  {section.items.map((item) => {
                    const Icon = item.icon;
                    const count = item.badge ? badges[item.badge] : 0;
                    return (
                      <li key={item.label}>
                        <Link
                          to={item.href}
                          aria-current={item.current ? 'page' : undefined}
                          className={class_join(
                            'flex items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors',
                            item.current ? 'bg-primary/20 font-semibold text-fg' : 'text-fg/80 hover:bg-subtle',
                          )}
                        >
                          <Icon className="size-4 shrink-0" aria-hidden />
                          <span className="flex-1 truncate">{t(item.label)}</span>
                          {count > 0 && <Badge tone="primary">{count}</Badge>}
                        </Link>
                      </li>
                    );
                  })}
                </ul>
              )}
            </div>
          );
        })}
      </nav>
      {can('record_attendance') && (
        <div className="border-t border-line p-3">
          <EntranceLink />
        </div>
      )}
    </aside>
  );
}
