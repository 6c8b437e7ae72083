import { useEffect, useMemo } from 'react';
import { Navigate, Outlet, useLocation, useParams } from 'react-router';
import { useAuth } from '@/lib/auth/auth-provider';
import { DoorContext } from '@/lib/door';
import { GymContext, gym_value } from '@/lib/gym';
import { door_entries, load_door } from './door-entries';

type GymWorkModule = typeof import('./gym-work');

let gym_work_module: Promise<GymWorkModule> | null = null;

/**
 * The gym's background work (editor loop, offline copies, backups, live
 * screens) loads once the gym's first screen is drawn, and starts as soon as
 * it is in.
 */
function load_gym_work(): Promise<GymWorkModule> {
  return (gym_work_module ??= import('./gym-work'));
}

/** Runs `start` with the loaded work while the effect lasts; its stop function ends it. */
function with_gym_work(start: (work: GymWorkModule) => (() => void) | void): () => void {
  let stop: (() => void) | void;
  let ended = false;
  load_gym_work().then(
    (work) => {
      if (!ended) stop = start(work);
    },
    () => undefined,
  );
  return () => {
    ended = true;
    stop?.();
  };
}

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

  const backup_gym = active ? value.gym : null;
  const backup_id = backup_gym ? String(backup_gym.id) : null;
  const backup_name = backup_gym?.name ?? '';
  const backup_code = backup_gym?.code ?? '';
  const backups_on = active && value.can('manage_gym');
  useEffect(() => {
    if (backup_id === null) return;
    return with_gym_work((work) => work.backup_scheduler({ id: backup_id, name: backup_name, code: backup_code }, backups_on));
  }, [backup_id, backup_name, backup_code, backups_on]);

  // The door flow loads once the gym's first screen is drawn, beside the page.
  useEffect(() => {
    if (value) load_door().catch(() => undefined);
  }, [value]);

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
    return with_gym_work(({ gym_work }) => {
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
    });
  }, [active, value]);

  if (!value) return <Navigate to="/" replace />;
  return (
    <GymContext.Provider value={value}>
      <DoorContext.Provider value={door_entries}>
        <Outlet />
      </DoorContext.Provider>
    </GymContext.Provider>
  );
}
