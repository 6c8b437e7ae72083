import { delay, http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { token_holder } from '../desktop/secrets';
import { api } from './client';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  const fake = install_fake_shell('main');
  fake_secrets(fake, { 'api-token': 'secret-token' });
  return fake;
});

describe('in the desktop shell', () => {
  afterEach(() => vi.useRealTimers());

  it('sends the bearer token from the secret store and the program version, no CSRF round trip', async () => {
    await token_holder.load();
    let headers: Headers | null = null;
    server.use(
      http.post(api_url('/things'), ({ request }) => {
        headers = request.headers;
        return HttpResponse.json({ data: 'ok' });
      }),
    );
    await expect(api.post('/things', { a: 1 })).resolves.toBe('ok');
    const seen = headers as unknown as Headers;
    expect(seen.get('Authorization')).toBe('Bearer secret-token');
    expect(seen.get('X-Corvel-Desktop')).toBe('1.11.2');
    expect(shell.called('secret_get')).toEqual([{ key: 'api-token' }]);
  });

  it.each([
    { body: 'a JSON write', make: () => ({ a: 1 }), gives_up_after: 10_000 },
    { body: 'a form-data write', make: () => new FormData(), gives_up_after: 20_000 },
  ])('$body gives up after $gives_up_after ms without an answer', async ({ make, gives_up_after }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    server.use(
      http.post(api_url('/slow'), async () => {
        await delay('infinite');
        return HttpResponse.json({});
      }),
    );
    let settled: unknown = 'pending';
    const request = api.post('/slow', make()).catch((error: unknown) => {
      settled = error;
    });
    await vi.advanceTimersByTimeAsync(gives_up_after - 1);
    expect(settled).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    await request;
    expect(settled).toMatchObject({ status: 0, code: 'needs_internet' });
  });
});

describe('headers sent to the gym server', () => {
  // The request headers the gym server grants to a page of another origin (CORS).
  const GRANTED = [
    'accept',
    'accept-language',
    'authorization',
    'content-type',
    'idempotency-key',
    'x-corvel-desktop',
    'x-desk-device',
    'x-desk-replay',
    'x-requested-with',
    'x-xsrf-token',
  ];

  it('are only those the server grants, for reads and writes alike', async () => {
    await token_holder.load();
    const sent: string[][] = [];
    const record = ({ request }: { request: Request }) => {
      sent.push([...request.headers.keys()]);
      return HttpResponse.json({ data: null });
    };
    server.use(http.get(api_url('/things'), record), http.post(api_url('/things'), record));
    await api.get('/things');
    await api.post('/things', { a: 1 });
    expect(sent).toHaveLength(2);
    for (const names of sent) expect(names.filter((name) => !GRANTED.includes(name))).toEqual([]);
  });
});
