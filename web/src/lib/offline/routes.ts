/** A route's path parameters by name, decoded. */
export type RouteParams = Record<string, string>;

/**
 * A request the offline layer answers or queues: its method (lower case)
 * and its path under "/gyms/{gymId}", where "{name}" stands for one
 * non-empty segment.
 */
export type GymRoute = { method: string; path: string };

export type RouteMatch<R> = { route: R; gymId: string; params: RouteParams };

const GYM_PATH = /^\/gyms\/([^/?#]+)(\/[^?#]*)?(?:[?#].*)?$/;

/** A path segment decoded; one that is not valid percent-encoding stays as it is. */
export function decode_segment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The gym and the rest of a path ("/gyms/7/members/x?y" gives "7" and "/members/x"), or null. */
function split_gym_path(path: string): { gymId: string; rest: string } | null {
  const match = GYM_PATH.exec(path);
  return match ? { gymId: decode_segment(match[1]), rest: match[2] ?? '' } : null;
}

/** A pattern's segments against a path's: the named parameters when every segment matches, else null. */
function match_pattern(pattern: string, rest: string): RouteParams | null {
  const want = pattern.split('/');
  const have = rest.split('/');
  if (want.length !== have.length) return null;
  const params: RouteParams = {};
  for (let i = 0; i < want.length; i++) {
    const name = /^\{(\w+)\}$/.exec(want[i])?.[1];
    if (name) {
      if (have[i] === '') return null;
      params[name] = decode_segment(have[i]);
    } else if (want[i] !== have[i]) return null;
  }
  return params;
}

/**
 * The first of `routes` that a request matches, with its gym and path
 * parameters; null for a path outside "/gyms/{gymId}" or when none
 * matches. A query or fragment of the path plays no part; the method is
 * compared in lower case.
 */
export function match_route<R extends GymRoute>(routes: readonly R[], method: string, path: string): RouteMatch<R> | null {
  const split = split_gym_path(path);
  if (!split) return null;
  const verb = method.toLowerCase();
  for (const route of routes) {
    if (route.method !== verb) continue;
    const params = match_pattern(route.path, split.rest);
    if (params) return { route, gymId: split.gymId, params };
  }
  return null;
}
