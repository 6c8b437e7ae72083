import { describe, expect, it } from 'vitest';
import { join_link, normalise_server_address } from './address';

describe('normalise_server_address', () => {
  it.each([
    ['a bare name is a gym under the hosted domain, over https', '  IronClub-2 ', 'https://ironclub-2.tarvo.app'],
    ['an address without a scheme gets https', 'gym.example.com/', 'https://gym.example.com'],
    ['a scheme in upper case counts', 'HTTP://192.168.1.5', 'http://192.168.1.5'],
    ['trailing slashes and a path are dropped', 'https://gym.example.com///', 'https://gym.example.com'],
    ['plain http to the private network with a port', 'http://192.168.1.5:8000', 'http://192.168.1.5:8000'],
    ['plain http to 10/8', 'http://10.0.0.7', 'http://10.0.0.7'],
    ['plain http to 172.16/12', 'http://172.20.0.1', 'http://172.20.0.1'],
    ['plain http to this PC', 'http://127.0.0.1:47620/', 'http://127.0.0.1:47620'],
    ['plain http to localhost', 'http://localhost:8000', 'http://localhost:8000'],
    ['a private address without a scheme still gets https', '192.168.1.5:8000', 'https://192.168.1.5:8000'],
    ['an IPv6 literal over https', 'https://[2001:db8::1]:8443', 'https://[2001:db8::1]:8443'],
  ])('%s', (_, typed, origin) => {
    expect(normalise_server_address(typed)).toBe(origin);
  });

  it.each([
    ['nothing', '   '],
    ['only slashes', '///'],
    ['plain http to a public name', 'http://gym.example.com'],
    ['a name that looks like a private address', 'http://10.example.com'],
    ['a name that starts like 192.168.', 'http://192.168.example.com'],
    ['172.32/16 lies outside 172.16/12', 'http://172.32.0.1'],
    ['plain http to an IPv6 literal', 'http://[fd00::1]:8000'],
    ['another scheme', 'ftp://gym.example.com'],
    ['not parseable', 'https://exa mple.com'],
  ])('refuses %s', (_, typed) => {
    expect(normalise_server_address(typed)).toBeNull();
  });
});

describe('join_link', () => {
  it('adds "/join" after the address without its trailing slashes', () => {
    expect(join_link('https://gym.example.com//')).toBe('https://gym.example.com/join');
  });
});
