import axios from 'axios';
import i18n from '../i18n';

export type FieldErrors = Record<string, string[]>;

/** The error of every gym-server call. `status` is 0 when no answer came. */
export class ApiError extends Error {
  readonly status: number;
  readonly code?: string;
  readonly errors?: FieldErrors;
  readonly data?: unknown;

  constructor(message: string, status: number, code?: string, errors?: FieldErrors, data?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.errors = errors;
    this.data = data;
  }
}

type ErrorBody = { message?: unknown; code?: unknown; errors?: unknown; data?: unknown };

export function normalise_error(error: unknown): ApiError {
  if (error instanceof ApiError) return error;
  if (axios.isAxiosError(error) && !axios.isCancel(error)) {
    if (!error.response) {
      return new ApiError(i18n.t('offline.needsInternet'), 0, 'needs_internet');
    }
    const body = (error.response.data ?? {}) as ErrorBody;
    const message = typeof body.message === 'string' && body.message ? body.message : error.message;
    return new ApiError(
      message,
      error.response.status,
      typeof body.code === 'string' ? body.code : undefined,
      body.errors && typeof body.errors === 'object' ? (body.errors as FieldErrors) : undefined,
      body.data ?? undefined,
    );
  }
  return new ApiError(error instanceof Error ? error.message : String(error), 0);
}

/** The first message of each field of a refused form; empty for any other error. */
export function field_errors(error: unknown): Record<string, string> {
  const result: Record<string, string> = {};
  if (!(error instanceof ApiError) || !error.errors) return result;
  for (const [field, messages] of Object.entries(error.errors)) {
    const first = Array.isArray(messages) ? messages[0] : messages;
    if (first !== undefined) result[field] = String(first);
  }
  return result;
}

/** No answer, or a server-side failure: the data may be served from a local copy. */
export function is_unreachable(error: unknown): boolean {
  return error instanceof ApiError && (error.status === 0 || error.status >= 500);
}
