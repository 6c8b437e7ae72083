import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { preview, type PreviewServer } from 'vite';
import type { TestProject } from 'vitest/node';
import { free_port } from './gym-server';

const web_dir = fileURLToPath(new URL('..', import.meta.url));

let server: PreviewServer | null = null;

/** Serves the built page (web/dist) on a free loopback port for the browser runs. */
export async function setup(project: TestProject) {
  if (!existsSync(`${web_dir}/dist/index.html`)) throw new Error('web/dist is missing: run `npm run build` first');
  const port = await free_port();
  server = await preview({ root: web_dir, logLevel: 'warn', preview: { host: '127.0.0.1', port, strictPort: true, open: false } });
  project.provide('base_url', `http://127.0.0.1:${port}`);
}

export async function teardown() {
  await server?.close();
}

declare module 'vitest' {
  export interface ProvidedContext {
    base_url: string;
  }
}
