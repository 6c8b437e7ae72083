import { expect, it } from 'vitest';
import { match_route } from './routes';

const ROUTES = [
  { method: 'get', path: '/members', name: 'list' },
  { method: 'get', path: '/members/{memberId}', name: 'detail' },
  { method: 'post', path: '/members/{memberId}/debts', name: 'add debt' },
  { method: 'post', path: '/members/{memberId}/debts/pay', name: 'pay' },
];

it.each([
  ['get', '/gyms/7/members', { name: 'list', gymId: '7', params: {} }],
  ['GET', '/gyms/7/members?page=2#top', { name: 'list', gymId: '7', params: {} }],
  ['get', '/gyms/g%201/members/m%2F1', { name: 'detail', gymId: 'g 1', params: { memberId: 'm/1' } }],
  ['get', '/gyms/7/members/%E0%A4%A', { name: 'detail', gymId: '7', params: { memberId: '%E0%A4%A' } }],
  ['post', '/gyms/7/members/m1/debts/pay', { name: 'pay', gymId: '7', params: { memberId: 'm1' } }],
  ['post', '/gyms/7/members/m1', null],
  ['get', '/gyms/7/members//debts', null],
  ['post', '/gyms/7/members//debts', null],
  ['get', '/gyms/7/members/', null],
  ['get', '/gyms//members', null],
  ['get', '/gyms/7', null],
  ['get', '/members', null],
  ['get', '/api/v1/gyms/7/members', null],
])('%s %s', (method, path, expected) => {
  const found = match_route(ROUTES, method, path);
  expect(found && { name: found.route.name, gymId: found.gymId, params: found.params }).toEqual(expected);
});
