import { describe, expect, it, vi } from 'vitest';
import { fake_secrets } from '@/testing/fake-shell';
import { token_holder } from '@/lib/desktop/secrets';
import { boot_app } from './boot';
import type { BootSteps } from './boot-steps';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

function held() {
  let release: () => void = () => undefined;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

describe('boot in the shell', () => {
  it('with this PC as the server, shows the starting screen until the server serves, then starts the background work and renders', async () => {
    fake_secrets(shell, { 'api-token': 'tok' });
    const order: string[] = [];
    const server_role = held();
    const local_server = held();
    const background = (name: string) => () => {
      order.push(name);
    };
    const steps: BootSteps = {
      start_channels: background('channels'),
      start_gym_pc_server: async () => {
        order.push(`server role (token ${token_holder.token()})`);
        await server_role.promise;
      },
      wait_for_local_server: async () => {
        order.push('wait');
        await local_server.promise;
        return false;
      },
      show_server_starting: (root) => {
        order.push('screen');
        root.textContent = 'Tarvo… preparing';
        return () => {
          order.push('screen down');
          root.textContent = 'left over';
        };
      },
      start_offline_sync: background('sync'),
      start_fingerprint_relay: () => {
        throw new Error('relay broken');
      },
      start_c3_watch: background('c3'),
      start_box_listener: () => Promise.reject(new Error('port taken')),
      start_problem_monitor: background('problems'),
      check_for_update: background('update'),
    };
    const root = document.createElement('div');
    const render = vi.fn((el: HTMLElement) => order.push(`render "${el.textContent}"`));

    const booted = boot_app(root, { steps, local_server: true, render });
    await vi.waitFor(() => expect(order).toContain('server role (token tok)'));
    expect(root.textContent).toBe('Tarvo… preparing');
    expect(root.style.placeItems).toBe('center');

    server_role.release();
    await vi.waitFor(() => expect(order).toContain('wait'));
    expect(render).not.toHaveBeenCalled();

    local_server.release();
    await booted;
    expect(order).toEqual(['channels', 'server role (token tok)', 'screen', 'wait', 'screen down', 'sync', 'c3', 'problems', 'update', 'render ""']);
    expect(root.hasAttribute('style')).toBe(false);
  });
});
