import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hold_requests_until } from '@/lib/api/client';
import { token_holder } from '@/lib/desktop/secrets';
import { is_desktop } from '@/lib/desktop/shell';
import { apply_language, current_language, load_language } from '@/lib/i18n';
import { is_local_server } from '@/lib/server-origin';
import { apply_theme, theme_preference } from '@/lib/theme';
import { boot_steps as default_steps, type BootSteps } from './boot-steps';
import { report_missing_code } from './missing-code';
import { App } from './provider';

const WAITING_STYLE = 'display:grid;place-items:center;height:100vh;font:600 18px system-ui';

/** Starts a background step; what it gives (a promise when it has one), never a throw. */
function run_in_background(step: () => unknown): Promise<unknown> {
  let started: Promise<unknown>;
  try {
    started = Promise.resolve(step());
  } catch (error) {
    started = Promise.reject(error);
  }
  // A background step never stops the page.
  started.catch(() => undefined);
  return started;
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
 *
 * The code of the background work (offline sync, door flows) is a chunk of
 * its own, asked for at once and arriving while the token loads: the first
 * render does not wait for it, the page's requests do (the offline sync
 * decides how they are served), and each flow starts as soon as it is in.
 */
export async function boot_app(root: HTMLElement, options: BootOptions = {}): Promise<void> {
  const steps = options.steps ?? default_steps;
  const local_server = options.local_server ?? is_local_server;
  const render = options.render ?? render_app;

  const language = current_language();
  apply_language(language);
  const texts = load_language(language);
  texts.catch(() => undefined);
  run_in_background(steps.start_channels);
  apply_theme(theme_preference());

  let services: Promise<unknown> = Promise.resolve();
  if (is_desktop) {
    if (steps.preload_services) services = run_in_background(steps.preload_services);
    await token_holder.load();
    const server_role = steps.start_gym_pc_server().catch(() => undefined);
    if (local_server) {
      // The waiting screen speaks the page's language: its texts first.
      await texts.catch(() => undefined);
      root.style.cssText = WAITING_STYLE;
      const take_down = steps.show_server_starting(root);
      await server_role;
      await steps.wait_for_local_server().catch(() => false);
      take_down();
      root.textContent = '';
      root.removeAttribute('style');
    }
    const sync = run_in_background(steps.start_offline_sync);
    hold_requests_until(sync);
    for (const step of [steps.start_fingerprint_relay, steps.start_c3_watch, steps.start_box_listener, steps.start_problem_monitor, steps.check_for_update]) {
      run_in_background(step);
    }
  }

  // Without its texts the page still renders (it shows the keys), and says the code is missing.
  const missing_texts = await texts.then(
    () => null,
    (error: unknown) => error,
  );
  render(root);
  if (missing_texts) report_missing_code(missing_texts);
  services.catch(report_missing_code);
}
