import { hosted_origin } from '@/lib/server-origin';

function strip_slashes(text: string): string {
  return text.replace(/\/+$/, '');
}

/**
 * The domain under which gyms get their own names ("ironclub" becomes
 * "ironclub.tarvo.app"): a build setting, else the hosted origin's host
 * without its first label. A hosted origin on an address (a test server on
 * loopback) has no such domain, so the product's own is used.
 */
function hosted_domain_of(origin: string): string {
  const configured = import.meta.env.VITE_HOSTED_DOMAIN?.trim();
  if (configured) return configured.toLowerCase();
  try {
    const host = new URL(origin).hostname;
    const labels = host.split('.');
    if (!/^[\d.]+$/.test(host) && !host.startsWith('[') && labels.length > 2) return labels.slice(1).join('.');
    if (!/^[\d.]+$/.test(host) && labels.length === 2) return host;
  } catch {
    // Fall through to the product's domain.
  }
  return 'tarvo.app';
}

export const hosted_domain: string = hosted_domain_of(hosted_origin);

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

/**
 * Hosts that may be reached over plain http: this PC and the private IPv4
 * ranges of a gym's own network. Only literal addresses count; a name such
 * as "10.example.com" can point anywhere, and a staff password must not
 * travel to it in clear.
 */
export function is_private_http_host(host: string): boolean {
  if (host === 'localhost') return true;
  const parts = IPV4.exec(host);
  if (!parts) return false;
  const [a, b] = [Number(parts[1]), Number(parts[2])];
  if (parts.slice(1).some((p) => Number(p) > 255)) return false;
  return a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168);
}

/**
 * What the user typed as a server address, as an origin: a bare name is a gym
 * under the hosted domain, no scheme means https, and plain http is allowed
 * only to this PC or the gym's private network. Null when it is not an
 * address that may be used.
 */
export function normalise_server_address(text: string): string | null {
  let address = strip_slashes(text.trim());
  if (!address) return null;
  if (/^[A-Za-z0-9-]+$/.test(address)) address = `${address.toLowerCase()}.${hosted_domain}`;
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(address)) {
    if (!/^https?:\/\//i.test(address)) return null;
  } else {
    address = `https://${address}`;
  }
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol === 'http:') {
    if (!is_private_http_host(url.hostname)) return null;
  } else if (url.protocol !== 'https:') {
    return null;
  }
  if (!url.hostname) return null;
  return url.origin;
}

/** An origin as the user reads it: without its scheme. */
export function origin_without_scheme(origin: string): string {
  return origin.replace(/^https?:\/\//i, '');
}

/** The address phones and the gym's other PCs open to join this PC's server. */
export function join_link(url: string): string {
  return `${strip_slashes(url)}/join`;
}
