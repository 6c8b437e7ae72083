import { queryOptions, useQuery, useQueryClient } from '@tanstack/react-query';
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';
import { ApiError, is_unreachable } from '../api/error';
import { ask_confirm } from '../confirm';
import { desktop_cache } from '../desktop/cache';
import { is_desktop } from '../desktop/shell';
import i18n from '../i18n';
import { count_unsent, wipe_offline_data } from '../session-data';
import { auth_api } from './auth-api';
import type { GymEntry, User } from './types';

const FIVE_MINUTES = 5 * 60_000;

async function fetch_me({ signal }: { signal: AbortSignal }): Promise<User | null> {
  try {
    const user = await auth_api.me({ signal });
    if (is_desktop) desktop_cache.set('me', user);
    return user ?? null;
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) return null;
    if (is_desktop && is_unreachable(error)) {
      const copy = desktop_cache.get<User>('me');
      if (copy) return copy;
    }
    throw error;
  }
}

async function fetch_gyms({ signal }: { signal: AbortSignal }): Promise<GymEntry[]> {
  try {
    const gyms = (await auth_api.managedGyms({ signal })) ?? [];
    if (is_desktop) desktop_cache.set('gyms', gyms);
    return gyms;
  } catch (error) {
    if (is_desktop && is_unreachable(error)) {
      const copy = desktop_cache.get<GymEntry[]>('gyms');
      if (copy) return copy;
    }
    throw error;
  }
}

export const me_query = queryOptions({ queryKey: ['me'], queryFn: fetch_me, staleTime: FIVE_MINUTES, retry: false });
export const managed_gyms_query = queryOptions({ queryKey: ['managed-gyms'], queryFn: fetch_gyms, staleTime: FIVE_MINUTES });

export type AuthValue = {
  user: User | null;
  gyms: GymEntry[];
  isSuperAdmin: boolean;
  isLoading: boolean;
  /** Why the user or their gyms could not be loaded (no answer and no copy on this PC), else null. */
  error: unknown;
  refresh(): Promise<void>;
  /** Signs out; false when the user chose to keep unsent offline work. */
  logout(): Promise<boolean>;
  retry(): void;
};

const AuthContext = createContext<AuthValue | null>(null);

/** The signed-in user and the gyms they work for, for every route below it. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const client = useQueryClient();
  const me = useQuery(me_query);
  const user = me.data ?? null;
  const gyms = useQuery({ ...managed_gyms_query, enabled: user !== null });

  const refresh = useCallback(async () => {
    await client.invalidateQueries({ queryKey: me_query.queryKey });
    if (client.getQueryData(me_query.queryKey)) {
      await client.fetchQuery({ ...managed_gyms_query, staleTime: 0 }).catch(() => undefined);
    }
  }, [client]);

  const logout = useCallback(async () => {
    if (is_desktop) {
      const count = await count_unsent();
      if (count > 0) {
        const yes = await ask_confirm({
          message: i18n.t('offline.logoutWarning', { count }),
          confirm_label: i18n.t('auth.logout'),
          cancel_label: i18n.t('common.cancel'),
          danger: true,
        });
        if (!yes) return false;
      }
    }
    try {
      await auth_api.logout();
    } catch (error) {
      if (!is_desktop) throw error;
    }
    if (is_desktop) await wipe_offline_data();
    await client.cancelQueries();
    client.removeQueries({ predicate: (query) => query.queryKey[0] !== 'me' });
    client.setQueryData(me_query.queryKey, null);
    return true;
  }, [client]);

  const retry = useCallback(() => {
    void client.refetchQueries({ queryKey: me_query.queryKey }).then(() => client.refetchQueries({ queryKey: managed_gyms_query.queryKey }));
  }, [client]);

  const value = useMemo<AuthValue>(
    () => ({
      user,
      gyms: gyms.data ?? [],
      isSuperAdmin: Boolean(user?.roles?.includes('super_admin')),
      isLoading: me.isPending || (user !== null && gyms.isPending),
      error: user === null ? me.error : gyms.data === undefined ? gyms.error : null,
      refresh,
      logout,
      retry,
    }),
    [user, gyms.data, gyms.isPending, gyms.error, me.isPending, me.error, refresh, logout, retry],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth outside AuthProvider');
  return value;
}
