import { setupServer } from 'msw/node';

/** The mock gym server of the unit tests; each test adds the answers it needs. */
export const server = setupServer();

export const HOSTED = 'https://hub.tarvo.app';
export const api_url = (path: string) => `${HOSTED}/api/v1${path}`;
