import { api, reset_csrf, type RequestOptions } from '../api/client';
import { is_desktop } from '../desktop/shell';
import { token_holder } from '../desktop/secrets';
import type { GymEntry, RegisterForm, Registration, User } from './types';

export const DEVICE_NAME = 'Tarvo Desktop';

/** The gym was created but signing in with it failed; the owner signs in by hand. */
export class RegisteredNotSignedInError extends Error {
  readonly registration: Registration;
  constructor(registration: Registration, cause: unknown) {
    super('registered, not signed in', { cause });
    this.name = 'RegisteredNotSignedInError';
    this.registration = registration;
  }
}

async function login_with_token(login: string, password: string): Promise<{ user: User }> {
  const answer = await api.post<{ user: User; token: string }>('/auth/login', { login, password, device_name: DEVICE_NAME });
  try {
    await token_holder.save(answer.token);
  } catch {
    // Not kept in the credential store: this session still works until the program closes.
  }
  return { user: answer.user };
}

export const auth_api = {
  me: (options?: RequestOptions) => api.get<User>('/auth/me', undefined, options),

  async login(login: string, password: string, remember: boolean): Promise<{ user: User | null }> {
    if (is_desktop) return login_with_token(login, password);
    reset_csrf();
    const answer = await api.post<{ user?: User } | User | null>('/auth/session', { login, password, remember });
    const user = answer && typeof answer === 'object' && 'user' in answer ? (answer.user ?? null) : ((answer as User) ?? null);
    return { user };
  },

  async registerGym(form: RegisterForm): Promise<Registration> {
    reset_csrf();
    const registration = await api.post<Registration>('/auth/register-gym', form);
    if (is_desktop) {
      try {
        await login_with_token(form.phone, form.password);
      } catch (error) {
        throw new RegisteredNotSignedInError(registration, error);
      }
    }
    return registration;
  },

  /** In the shell the token is forgotten whatever the server answered; its failure is still passed on. */
  async logout(): Promise<null> {
    if (!is_desktop) {
      await api.post('/auth/logout');
      return null;
    }
    try {
      await api.post('/auth/logout');
    } finally {
      await token_holder.clear();
    }
    return null;
  },

  updateProfile: (fields: Record<string, unknown>) => api.put<User>('/auth/profile', fields),

  managedGyms: (options?: RequestOptions) => api.get<GymEntry[]>('/me/managed-gyms', undefined, options),
};
