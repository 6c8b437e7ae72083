/**
 * The hosted gym server's API as the browser test files seed it: JSON or
 * form bodies, a bearer token, and a gym registered for a file's own owner.
 */
export type Owner = { name: string; phone: string; password: string; gym: string; wilaya: string };

export type HostedApi = {
  /** A call under "/api/v1"; its `data`, or an error naming the status and body. */
  call<T>(method: string, path: string, body?: unknown, bearer?: string): Promise<T>;
  /** Registers the owner's gym and signs them in for the seeding calls. */
  owner_gym(owner: Owner, locale: string): Promise<{ gym_id: number; token: string }>;
};

export function hosted_api(api_origin: string): HostedApi {
  async function call<T>(method: string, path: string, body?: unknown, bearer = ''): Promise<T> {
    const form = body instanceof FormData;
    const answer = await fetch(`${api_origin}/api/v1${path}`, {
      method,
      headers: { Accept: 'application/json', ...(form ? {} : { 'Content-Type': 'application/json' }), ...(bearer ? { Authorization: `Bearer ${bearer}` } : {}) },
      body: body === undefined ? undefined : form ? body : JSON.stringify(body),
    });
    const json = (await answer.json()) as { data: T };
    if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${JSON.stringify(json)}`);
    return json.data;
  }

  async function owner_gym(owner: Owner, locale: string) {
    const registered = await call<{ gym: { id: number } }>('POST', '/auth/register-gym', {
      name: owner.name,
      phone: owner.phone,
      password: owner.password,
      password_confirmation: owner.password,
      locale,
      gym: { name: owner.gym, wilaya: owner.wilaya },
    });
    const { token } = await call<{ token: string }>('POST', '/auth/login', { login: owner.phone, password: owner.password, device_name: 'e2e seed' });
    return { gym_id: registered.gym.id, token };
  }

  return { call, owner_gym };
}
