import { QueryCache, QueryClient } from '@tanstack/react-query';
import { is_desktop } from '../desktop/shell';
import { ApiError } from './error';

const MAX_RETRIES = 2;

function should_retry(failure_count: number, error: unknown): boolean {
  if (error instanceof ApiError && error.status >= 400 && error.status < 500) return false;
  return failure_count < MAX_RETRIES;
}

/**
 * The cache of gym-server data. A 401 on any query but `me` itself sets the
 * cached user to null, which signs the page out through the route guards.
 */
export function make_query_client(): QueryClient {
  const network_mode = is_desktop ? 'always' : 'online';
  const client: QueryClient = new QueryClient({
    queryCache: new QueryCache({
      onError(error, query) {
        if (query.queryKey[0] !== 'me' && error instanceof ApiError && error.status === 401) {
          client.setQueryData(['me'], null);
        }
      },
    }),
    defaultOptions: {
      queries: {
        networkMode: network_mode,
        staleTime: 15_000,
        refetchOnWindowFocus: true,
        retry: should_retry,
      },
      mutations: { networkMode: network_mode, retry: false },
    },
  });
  return client;
}

export const query_client = make_query_client();
