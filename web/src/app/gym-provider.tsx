import { useEffect, useMemo } from 'react';
import { Navigate, Outlet, useLocation, useParams } from 'react-router';
import { use_backup_scheduler } from '@/features/backup';
import { useAuth } from '@/lib/auth/auth-provider';
import { GymContext, gym_value } from '@/lib/gym';
import { gym_work } from './gym-work';

const LAST_GYM_KEY = 'corvel.lastGym';
const LIVE_SCREEN_WINDOW = /^\/g\/[^/]+\/screen(\/|$)/;

/** The context of "/g/:gymId": the user's entry for that gym and the gym's background work. */
export function GymProvider() {
  const { gymId } = useParams();
  const { gyms } = useAuth();
  const { pathname } = useLocation();
  const entry = gyms.find((g) => String(g.gym.id) === gymId) ?? null;
  const value = useMemo(() => (entry ? gym_value(entry) : null), [entry]);
  const active = value !== null && !LIVE_SCREEN_WINDOW.test(pathname);

  use_backup_scheduler(active ? value.gym : null, active && value.can('manage_gym'));

  useEffect(() => {
    if (!value) return;
    try {
      localStorage.setItem(LAST_GYM_KEY, value.gymId);
    } catch {
      // Storage unavailable.
    }
  }, [value]);

  useEffect(() => {
    if (!active || !value) return;
    const stops = gym_work.map((start) => {
      try {
        return start(value);
      } catch {
        return undefined;
      }
    });
    return () => {
      for (const stop of stops) stop?.();
    };
  }, [active, value]);

  if (!value) return <Navigate to="/" replace />;
  return (
    <GymContext.Provider value={value}>
      <Outlet />
    </GymContext.Provider>
  );
}
