import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { token_holder } from '@/lib/desktop/secrets';
import { is_desktop } from '@/lib/desktop/shell';
import { apply_language, current_language } from '@/lib/i18n';
import { is_local_server } from '@/lib/server-origin';
import { apply_theme, theme_preference } from '@/lib/theme';
import { boot_steps as default_steps, type BootSteps } from './boot-steps';
import { App } from './provider';

const WAITING_STYLE = 'display:grid;place-items:center;height:100vh;font:600 18px system-ui';

function run_in_background(step: () => unknown): void {
  try {
    void Promise.resolve(step()).catch(() => undefined);
  } catch {
    // A background step never stops the page.
  }
}

type BootOptions = { steps?: BootSteps; local_server?: boolean; render?: (root: HTMLElement) => void };

function render_app(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

/**
 * From load to the first screen, once per window. In the shell the token is
 * loaded first; when this PC's own server is the gym server the window shows
 * "Tarvo…" with the server's phase until it serves (or gives up); then the
 * background work starts and the page renders.
 */
export async function boot_app(root: HTMLElement, options: BootOptions = {}): Promise<void> {
  const steps = options.steps ?? default_steps;
  const local_server = options.local_server ?? is_local_server;
  const render = options.render ?? render_app;

  apply_language(current_language());
  run_in_background(steps.start_channels);
  apply_theme(theme_preference());

  if (is_desktop) {
    await token_holder.load();
    const server_role = steps.start_gym_pc_server().catch(() => undefined);
    if (local_server) {
      root.style.cssText = WAITING_STYLE;
      const take_down = steps.show_server_starting(root);
      await server_role;
      await steps.wait_for_local_server().catch(() => false);
      take_down();
      root.textContent = '';
      root.removeAttribute('style');
    }
    for (const step of [
      steps.start_offline_sync,
      steps.start_fingerprint_relay,
      steps.start_c3_watch,
      steps.start_box_listener,
      steps.start_problem_monitor,
      steps.check_for_update,
    ]) {
      run_in_background(step);
    }
  }

  render(root);
}
