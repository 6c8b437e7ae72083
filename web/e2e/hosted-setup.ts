import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, preview, type PreviewServer } from 'vite';
import type { TestProject } from 'vitest/node';
import { free_port, GymServer } from './gym-server';

const web_dir = fileURLToPath(new URL('..', import.meta.url));

const OWNER = { name: 'Amel Haddad', phone: '0555123456', password: 'iron-club-2025', gym: 'Iron Club Oran', wilaya: 'Oran' };
/** A platform administrator who also owns a gym with a long Latin name. */
const ADMIN = { name: 'Karim Benali', phone: '0661223344', password: 'paradise-2025', gym: 'Iron Paradise Fitness & Wellness Club Downtown', wilaya: 'Alger' };

let server: GymServer | null = null;
let page: PreviewServer | null = null;
let dist: string | null = null;

/**
 * The hosted service as a browser meets it: the real gym server (hosted
 * mode) on one loopback port, and the page built with that server as its
 * hosted origin, served from another port that the server lists as a CORS
 * origin with a cookie session.
 */
export async function setup(project: TestProject) {
  const [api_port, page_port] = [await free_port(), await free_port()];
  const page_origin = `http://127.0.0.1:${page_port}`;
  server = await GymServer.start({ port: api_port, page_origins: [page_origin] });
  // Stored photos are fetched under /storage/, as the host's web server (or a
  // gym PC's gateway) serves the public disk: PHP's server finds them there.
  symlinkSync(join(server.root, 'data/storage/app/public'), join(server.api, 'public/storage'));
  const { gym_id } = await server.register(OWNER);
  const { gym_id: admin_gym_id } = await server.register(ADMIN);
  server.grant_platform_role(ADMIN.phone, 'super_admin');

  dist = mkdtempSync(join(tmpdir(), 'tarvo-hosted-page-'));
  const before = process.env.VITE_HOSTED_ORIGIN;
  process.env.VITE_HOSTED_ORIGIN = server.origin;
  try {
    await build({ root: web_dir, logLevel: 'warn', build: { outDir: dist, emptyOutDir: true } });
  } finally {
    if (before === undefined) delete process.env.VITE_HOSTED_ORIGIN;
    else process.env.VITE_HOSTED_ORIGIN = before;
  }
  page = await preview({
    root: web_dir,
    logLevel: 'warn',
    build: { outDir: dist },
    preview: { host: '127.0.0.1', port: page_port, strictPort: true, open: false },
  });

  project.provide('hosted', { page_origin, api_origin: server.origin, gym_id, owner: OWNER, admin: { ...ADMIN, gym_id: admin_gym_id } });
}

export async function teardown() {
  await page?.close();
  if (server) {
    await server.stop();
    if (process.env.TARVO_KEEP_SERVER_LOG) console.log(server.log());
    server.remove();
  }
  if (dist) rmSync(dist, { recursive: true, force: true });
}

declare module 'vitest' {
  export interface ProvidedContext {
    hosted: { page_origin: string; api_origin: string; gym_id: number; owner: typeof OWNER; admin: typeof ADMIN & { gym_id: number } };
  }
}
