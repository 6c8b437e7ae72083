import { hosted_origin, server_origin } from '@/lib/server-origin';

/**
 * The gym server this page talks to. The origin is fixed when the page
 * loads; reading it through here lets the tests play other PCs.
 */
export const environment = {
  server_base: (): string => server_origin,
  hosted_base: (): string => hosted_origin,
};
