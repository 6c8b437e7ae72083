import { delay, http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it } from 'vitest';
import { api_url, HOSTED, server } from '@/testing/server';
import { change_language } from '../i18n';
import { online_state } from '../online';
import { update_state } from '../update-state';
import { api, hold_requests_until, install_offline_hook, post_checkin, reset_csrf, type OfflineHook } from './client';
import { ApiError, field_errors } from './error';

const csrf_ok = () => http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 }));

describe('online flag', () => {
  beforeEach(() => update_state.set({ required: false }));

  it.each([
    { answer: 'status 200', status: 200, online: true },
    { answer: 'status 404', status: 404, online: true },
    { answer: 'status 422', status: 422, online: true },
    { answer: 'status 500', status: 500, online: true },
    { answer: 'status 502', status: 502, online: false },
    { answer: 'status 503', status: 503, online: false },
    { answer: 'status 504', status: 504, online: false },
    { answer: 'no answer', status: 0, online: false },
  ])('$answer leaves the page online=$online', async ({ status, online }) => {
    server.use(http.get(api_url('/probe'), () => (status === 0 ? HttpResponse.error() : HttpResponse.json({ data: 1 }, { status }))));
    online_state.set({ online: !online });
    await api.get('/probe').catch(() => undefined);
    expect(online_state.get().online).toBe(online);
  });

  it('426 asks for the update and counts as an answer', async () => {
    server.use(http.get(api_url('/probe'), () => HttpResponse.json({ message: 'too old' }, { status: 426 })));
    online_state.set({ online: false });
    await expect(api.get('/probe')).rejects.toMatchObject({ status: 426 });
    expect(update_state.get().required).toBe(true);
    expect(online_state.get().online).toBe(true);
  });

  it('a cancelled request changes nothing', async () => {
    server.use(http.get(api_url('/probe'), () => HttpResponse.error()));
    for (const start of [true, false]) {
      online_state.set({ online: start });
      const controller = new AbortController();
      controller.abort();
      await expect(api.get('/probe', undefined, { signal: controller.signal })).rejects.toBeInstanceOf(ApiError);
      expect(online_state.get().online).toBe(start);
    }
  });

  it('subscribers hear only real changes', async () => {
    server.use(http.get(api_url('/probe'), () => HttpResponse.json({ data: 1 })));
    online_state.set({ online: true });
    let heard = 0;
    const stop = online_state.subscribe(() => heard++);
    await api.get('/probe');
    await api.get('/probe');
    stop();
    expect(heard).toBe(0);
  });
});

describe('errors', () => {
  it('a refused form keeps status, code, field errors and data', async () => {
    server.use(
      csrf_ok(),
      http.post(api_url('/members'), () =>
        HttpResponse.json({ message: 'The phone is taken.', code: 'invalid', errors: { phone: ['The phone is taken.', 'second'] }, data: { id: 7 } }, { status: 422 }),
      ),
    );
    const error = await api.post('/members', { phone: '0555' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: 'The phone is taken.', status: 422, code: 'invalid', data: { id: 7 } });
    expect(field_errors(error)).toEqual({ phone: 'The phone is taken.' });
  });

  it('no answer becomes the needs-internet error', async () => {
    server.use(http.get(api_url('/probe'), () => HttpResponse.error()));
    await expect(api.get('/probe')).rejects.toMatchObject({ status: 0, code: 'needs_internet', message: expect.stringMatching(/internet/i) });
  });

  it.each([
    { refusal: 'a refused check-in is the answer', body: { data: { status: 'denied', reason: 'expired' } }, answer: { status: 'denied', reason: 'expired' } },
    { refusal: 'a form error is thrown', body: { message: 'Invalid', errors: { code: ['bad'] } }, answer: null },
  ])('422 on a check-in post: $refusal', async ({ body, answer }) => {
    server.use(
      csrf_ok(),
      http.post(api_url('/gyms/1/attendance/scan'), () => HttpResponse.json(body, { status: 422 })),
    );
    const result = post_checkin('/gyms/1/attendance/scan', { code: 'X' });
    if (answer) await expect(result).resolves.toEqual(answer);
    else await expect(result).rejects.toMatchObject({ status: 422, errors: { code: ['bad'] } });
  });
});

describe('check-in posts', () => {
  it.each([
    { given: 'with a key', options: { idempotencyKey: 'entry-7' }, key: 'entry-7' },
    { given: 'without a key', options: {}, key: null },
  ])('carry the Idempotency-Key only when given ($given)', async ({ options, key }) => {
    let seen: string | null | undefined;
    server.use(
      csrf_ok(),
      http.post(api_url('/gyms/1/attendance/manual'), ({ request }) => {
        seen = request.headers.get('Idempotency-Key');
        return HttpResponse.json({ data: { status: 'granted' } });
      }),
    );
    await expect(post_checkin('/gyms/1/attendance/manual', { gym_member_id: 'm1' }, options)).resolves.toEqual({ status: 'granted' });
    expect(seen).toBe(key);
  });

  it('gives up after the time-out it is given', async () => {
    server.use(
      csrf_ok(),
      http.post(api_url('/gyms/1/attendance/manual'), async () => {
        await delay(200);
        return HttpResponse.json({ data: { status: 'granted' } });
      }),
    );
    await expect(post_checkin('/gyms/1/attendance/manual', {}, { timeout: 20 })).rejects.toMatchObject({ status: 0, code: 'needs_internet' });
  });
});

describe('writes', () => {
  it('every write carries a fresh idempotency key; a raw post carries none', async () => {
    const keys: (string | null)[] = [];
    server.use(
      csrf_ok(),
      http.all(api_url('/things'), ({ request }) => {
        keys.push(request.headers.get('Idempotency-Key'));
        return HttpResponse.json({ data: null });
      }),
    );
    await api.post('/things', { a: 1 });
    await api.post('/things', { a: 1 });
    await api.put('/things', { a: 2 });
    await api.delete('/things');
    await api.postRaw('/things', { a: 3 });
    await api.post('/things', { a: 4 }, { idempotencyKey: 'sale-1' });
    await api.post('/things', { a: 4 }, { idempotencyKey: 'sale-1' });
    const written = keys.slice(0, 4);
    expect(written.every((k) => /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(k ?? ''))).toBe(true);
    expect(new Set(written).size).toBe(4);
    expect(keys[4]).toBeNull();
    expect(keys.slice(5)).toEqual(['sale-1', 'sale-1']);
  });

  it('a failed CSRF cookie request is forgotten, so the next write fetches it again', async () => {
    reset_csrf();
    let csrf_calls = 0;
    let fail = true;
    server.use(
      http.get(`${HOSTED}/sanctum/csrf-cookie`, () => {
        csrf_calls++;
        return fail ? HttpResponse.json({}, { status: 500 }) : new HttpResponse(null, { status: 204 });
      }),
      http.post(api_url('/things'), () => HttpResponse.json({ data: 'ok' })),
    );
    await expect(api.post('/things')).rejects.toMatchObject({ status: 500 });
    fail = false;
    await expect(api.post('/things')).resolves.toBe('ok');
    await expect(api.post('/things')).resolves.toBe('ok');
    expect(csrf_calls).toBe(2);
  });
});

describe('browser requests', () => {
  it('send the language, the device id and the XSRF cookie, with cookies and no token', async () => {
    document.cookie = 'XSRF-TOKEN=tok%3D1';
    let seen: Headers | null = null;
    let credentials = '';
    server.use(
      csrf_ok(),
      http.post(api_url('/things'), ({ request }) => {
        seen = request.headers;
        credentials = request.credentials;
        return HttpResponse.json({ data: null });
      }),
    );
    await api.post('/things', {});
    const headers = seen as unknown as Headers;
    expect(headers.get('Accept')).toBe('application/json');
    expect(headers.get('X-Requested-With')).toBe('XMLHttpRequest');
    expect(headers.get('Accept-Language')).toMatch(/^(fr|ar|en)$/);
    expect(headers.get('X-Desk-Device')).toMatch(/^[0-9a-f]{48}$/);
    expect(headers.get('X-XSRF-TOKEN')).toBe('tok=1');
    expect(headers.get('Authorization')).toBeNull();
    expect(headers.get('X-Corvel-Desktop')).toBeNull();
    expect(credentials).toBe('include');
  });

  it.each(['ar', 'fr', 'en'] as const)('ask for answers in the page language after switching to %s', async (language) => {
    const seen: (string | null)[] = [];
    server.use(
      csrf_ok(),
      http.get(api_url('/things'), ({ request }) => {
        seen.push(request.headers.get('Accept-Language'));
        return HttpResponse.json({ data: [] });
      }),
      http.post(api_url('/things'), ({ request }) => {
        seen.push(request.headers.get('Accept-Language'));
        return HttpResponse.json({ data: null });
      }),
    );
    await change_language(language);
    try {
      await api.get('/things');
      await api.post('/things', {});
    } finally {
      await change_language('en');
    }
    expect(seen).toEqual([language, language]);
  });

  it('leave out absent query parameters', async () => {
    let url = '';
    server.use(
      http.get(api_url('/list'), ({ request }) => {
        url = request.url;
        return HttpResponse.json({ data: [] });
      }),
    );
    await api.get('/list', { q: undefined, page: 2, status: null, search: '' });
    expect(new URL(url).search).toBe('?page=2&search=');
  });
});

describe('requests held for the offline hook', () => {
  it('wait until it is installed and then go through it; a hook that never comes lets them go out', async () => {
    const asked: string[] = [];
    server.use(
      csrf_ok(),
      http.get(api_url('/members'), () => {
        asked.push('server');
        return HttpResponse.json({ data: 'from the server' });
      }),
      http.post(api_url('/members'), () => HttpResponse.json({ data: 'sent' })),
    );
    const hook: OfflineHook = {
      read: async (path) => {
        asked.push(`hook ${path}`);
        return 'from the copy' as never;
      },
      write: async (_method, path, body, send) => {
        asked.push(`hook write ${path}`);
        return send(body, 'key-1');
      },
    };
    let arrive: () => void = () => undefined;
    hold_requests_until(new Promise<void>((resolve) => (arrive = resolve)));
    try {
      const read = api.get('/members');
      const write = api.post('/members', { name: 'Amel' });
      await delay(30);
      expect(asked).toEqual([]);
      install_offline_hook(hook);
      arrive();
      await expect(read).resolves.toBe('from the copy');
      await expect(write).resolves.toBe('sent');
      expect(asked).toEqual(['hook /members', 'hook write /members']);

      install_offline_hook(null);
      hold_requests_until(Promise.reject(new Error('chunk missing')));
      await expect(api.get('/members')).resolves.toBe('from the server');
    } finally {
      install_offline_hook(null);
    }
  });
});
