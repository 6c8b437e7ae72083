import type { ApiError } from '../api/error';

/**
 * The answers after which a replay (a queued change or a kept check-in,
 * sent with its id as the idempotency key) is kept to be sent again later,
 * under the same key. The gym server's idempotency layer stores none of
 * them (EnsureIdempotency::isFinal): it undoes the request and frees the
 * key, so that the next try runs anew. Any other answer settles the item: it
 * is the request's outcome, which the server stores and gives again for
 * that key (a conflict, 409, it decides anew each time instead).
 * tests/cases/replay-answers.json holds both sides to this.
 */
const TRY_LATER_STATUSES = new Set([
  401, // signed out: sent again once someone signs in
  402, // the gym's subscription is to be renewed
  408, // the request timed out on its way
  419, // the session expired
  423, // locked for now
  425, // too early
  426, // this program is to be updated
  429, // too many requests
]);

/** The conflicts (409) that pass: the same key still running, a stock taken by a sale meanwhile. */
const TRY_LATER_CONFLICTS = new Set(['request_in_progress', 'stock_changed']);

/** Whether a replay answered `failure` (status 0: no answer) must be tried again later. */
export function must_try_later(failure: ApiError): boolean {
  if (failure.status === 0 || failure.status >= 500) return true;
  if (TRY_LATER_STATUSES.has(failure.status)) return true;
  return failure.status === 409 && failure.code !== undefined && TRY_LATER_CONFLICTS.has(failure.code);
}
