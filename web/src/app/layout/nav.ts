import {
  BadgeDollarSign,
  Boxes,
  CalendarCheck,
  ChartColumn,
  CreditCard,
  Fingerprint,
  LayoutDashboard,
  Megaphone,
  MonitorPlay,
  Package,
  ReceiptText,
  ScanLine,
  Settings,
  ShoppingCart,
  Store,
  Ticket,
  UserCog,
  Users,
  UsersRound,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import type { Ability } from '@/lib/auth/types';

import type { BadgeSource } from '@/lib/pending-counts';

export type { BadgeSource };

type NavItemDef = {
  label: string;
  icon: LucideIcon;
  /** Path under the gym ("" for the gym's index). */
  to: string | ((can: (a: Ability) => boolean) => string | null);
  /** Shown only with this ability (or with any one of these). */
  ability: Ability | Ability[];
  /** Further paths under the gym where the item counts as current. */
  also?: string[];
  exact?: boolean;
  badge?: BadgeSource;
};

type NavSectionDef = { id: string; label: string; items: NavItemDef[] };

const PLAN_PAGES: [string, Ability][] = [
  ['plans', 'manage_plans'],
  ['requests', 'approve_requests'],
  ['drop-ins', 'sell_sessions'],
];

export const nav_sections: NavSectionDef[] = [
  {
    id: 'front-desk',
    label: 'nav.frontDesk',
    items: [
      { label: 'nav.overview', icon: LayoutDashboard, to: '', ability: 'view_dashboard', exact: true },
      { label: 'nav.scanner', icon: ScanLine, to: 'scanner', ability: 'record_attendance' },
      { label: 'nav.attendance', icon: CalendarCheck, to: 'attendance', ability: 'record_attendance' },
      { label: 'nav.liveScreen', icon: MonitorPlay, to: 'live', ability: 'record_attendance' },
      {
        label: 'nav.plans',
        icon: Ticket,
        to: (can) => PLAN_PAGES.find(([, ability]) => can(ability))?.[0] ?? null,
        ability: PLAN_PAGES.map(([, ability]) => ability),
        also: PLAN_PAGES.map(([path]) => path),
        badge: 'requests',
      },
      { label: 'nav.members', icon: Users, to: 'members', ability: 'manage_members' },
      { label: 'nav.posts', icon: Megaphone, to: 'posts', ability: 'manage_gym' },
    ],
  },
  {
    id: 'shop',
    label: 'nav.shop',
    items: [
      { label: 'nav.sell', icon: ShoppingCart, to: 'shop/sell', ability: 'sell_products' },
      { label: 'nav.orders', icon: ReceiptText, to: 'shop/orders', ability: 'sell_products', badge: 'orders' },
      { label: 'nav.cash', icon: Wallet, to: 'shop/cash', ability: 'sell_products' },
      { label: 'nav.products', icon: Package, to: 'products', ability: 'manage_shop' },
      { label: 'nav.stock', icon: Boxes, to: 'shop/stock', ability: 'manage_shop' },
      { label: 'nav.shopReport', icon: ChartColumn, to: 'shop/report', ability: 'view_reports' },
    ],
  },
  {
    id: 'management',
    label: 'nav.management',
    items: [
      { label: 'nav.finances', icon: BadgeDollarSign, to: 'finances', ability: 'view_reports' },
      { label: 'nav.payments', icon: CreditCard, to: 'payments', ability: 'view_payments' },
      { label: 'nav.groups', icon: UsersRound, to: 'groups', ability: 'manage_plans' },
      { label: 'nav.staff', icon: UserCog, to: 'staff', ability: 'manage_staff' },
      { label: 'nav.gymProfile', icon: Store, to: 'profile', ability: 'manage_gym' },
      { label: 'nav.settings', icon: Settings, to: 'settings', ability: 'manage_gym' },
      { label: 'nav.devices', icon: Fingerprint, to: 'devices', ability: 'manage_gym' },
    ],
  },
];

export type NavItem = { label: string; icon: LucideIcon; href: string; current: boolean; badge?: BadgeSource };
export type NavSection = { id: string; label: string; items: NavItem[]; current: boolean };

function is_under(pathname: string, target: string): boolean {
  return pathname === target || pathname.startsWith(`${target}/`);
}

/**
 * The sidebar for one user in one gym: the items their abilities allow,
 * which one is current, and the sections that keep at least one item.
 */
export function visible_nav(gym_id: string, can: (ability: Ability) => boolean, pathname: string): NavSection[] {
  const base = `/g/${gym_id}`;
  const path = pathname.replace(/\/+$/, '') || '/';
  const sections: NavSection[] = [];
  for (const section of nav_sections) {
    const items: NavItem[] = [];
    for (const item of section.items) {
      const abilities = Array.isArray(item.ability) ? item.ability : [item.ability];
      if (!abilities.some(can)) continue;
      const to = typeof item.to === 'function' ? item.to(can) : item.to;
      if (to === null) continue;
      const href = to ? `${base}/${to}` : base;
      const targets = [href, ...(item.also ?? []).map((p) => `${base}/${p}`)];
      const current = item.exact ? path === href : targets.some((t) => is_under(path, t));
      items.push({ label: item.label, icon: item.icon, href, current, badge: item.badge });
    }
    if (items.length > 0) sections.push({ id: section.id, label: section.label, items, current: items.some((i) => i.current) });
  }
  return sections;
}
