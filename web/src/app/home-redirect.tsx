import { Navigate } from 'react-router';
import { PageLoader } from '@/components/ui/status';
import { useAuth } from '@/lib/auth/auth-provider';
import type { GymEntry } from '@/lib/auth/types';
import { kiosk_gym } from '@/lib/desktop/cache';
import { is_desktop } from '@/lib/desktop/shell';

const LAST_GYM_KEY = 'corvel.lastGym';
const KIOSK_OPENED_KEY = 'corvel.desktop.kioskOpened';

export type HomeInput = {
  gyms: GymEntry[];
  is_super_admin: boolean;
  in_shell: boolean;
  kiosk_gym: string | null;
  kiosk_opened: boolean;
  last_gym: string | null;
};

/** Where "/" leads; `opens_kiosk` when it is the kiosk gym's entrance, opened once per window session. */
export function home_target(input: HomeInput): { path: string; opens_kiosk: boolean } {
  const ids = input.gyms.map((entry) => String(entry.gym.id));
  if (input.in_shell && !input.kiosk_opened && input.kiosk_gym !== null && ids.includes(input.kiosk_gym)) {
    return { path: `/g/${input.kiosk_gym}/entrance?kiosk=1`, opens_kiosk: true };
  }
  if (input.last_gym !== null && ids.includes(input.last_gym)) return { path: `/g/${input.last_gym}`, opens_kiosk: false };
  if (ids.length === 1) return { path: `/g/${ids[0]}`, opens_kiosk: false };
  if (ids.length > 1) return { path: '/gyms', opens_kiosk: false };
  if (input.is_super_admin) return { path: '/admin/gyms', opens_kiosk: false };
  return { path: '/no-gym', opens_kiosk: false };
}

function read(storage: () => Storage, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

export function HomeRedirect() {
  const { user, gyms, isSuperAdmin, isLoading } = useAuth();
  if (isLoading) return <PageLoader />;
  if (!user) return <Navigate to="/login" replace />;
  const target = home_target({
    gyms,
    is_super_admin: isSuperAdmin,
    in_shell: is_desktop,
    kiosk_gym: kiosk_gym.get(),
    kiosk_opened: read(() => sessionStorage, KIOSK_OPENED_KEY) !== null,
    last_gym: read(() => localStorage, LAST_GYM_KEY),
  });
  if (target.opens_kiosk) {
    try {
      sessionStorage.setItem(KIOSK_OPENED_KEY, '1');
    } catch {
      // Without session storage the kiosk opens on every visit of "/".
    }
  }
  return <Navigate to={target.path} replace />;
}
