import { QueryObserver } from '@tanstack/react-query';
import { http, HttpResponse } from 'msw';
import { describe, expect, it } from 'vitest';
import { api_url, server } from '@/testing/server';
import { api } from './client';
import { make_query_client } from './query-client';

function client_without_retry_delay() {
  const client = make_query_client();
  client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retryDelay: 0 } });
  return client;
}

/** Runs one query to its end as a mounted component would, and counts the requests. */
async function attempts_for(status: number): Promise<number> {
  let calls = 0;
  server.use(
    http.get(api_url('/data'), () => {
      calls++;
      return HttpResponse.json({ message: 'no' }, { status });
    }),
  );
  const client = client_without_retry_delay();
  const observer = new QueryObserver(client, { queryKey: ['members', '1'], queryFn: () => api.get('/data') });
  await new Promise<void>((resolve) => {
    const stop = observer.subscribe((result) => {
      if (result.isError) {
        stop();
        resolve();
      }
    });
  });
  return calls;
}

describe('query cache', () => {
  it.each([
    { status: 404, attempts: 1 },
    { status: 422, attempts: 1 },
    { status: 500, attempts: 3 },
    { status: 503, attempts: 3 },
  ])('a query failing with $status is tried $attempts time(s)', async ({ status, attempts }) => {
    expect(await attempts_for(status)).toBe(attempts);
  });

  it('a 401 on another query signs the page out; a 401 on "me" itself leaves the user to its own query', async () => {
    server.use(http.get(api_url('/data'), () => HttpResponse.json({ message: 'Unauthenticated.' }, { status: 401 })));
    const client = client_without_retry_delay();
    const user = { id: 1, name: 'Amel' };

    client.setQueryData(['me'], user);
    await client.fetchQuery({ queryKey: ['me'], queryFn: () => api.get('/data'), staleTime: 0 }).catch(() => undefined);
    expect(client.getQueryData(['me'])).toEqual(user);

    await client.fetchQuery({ queryKey: ['members', '1'], queryFn: () => api.get('/data') }).catch(() => undefined);
    expect(client.getQueryData(['me'])).toBeNull();
  });
});
