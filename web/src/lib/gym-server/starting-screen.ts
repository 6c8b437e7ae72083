import i18n from '@/lib/i18n';
import { host_state_store, type HostPhase } from './host';

/** The host's phase in words; before the host has reported one, the first step of a start. */
function phase_text(phase: HostPhase): string {
  switch (phase) {
    case 'starting':
      return i18n.t('gymServer.phase.starting');
    case 'online':
      return i18n.t('gymServer.phase.online');
    case 'error':
      return i18n.t('gymServer.phase.error');
    default:
      return i18n.t('gymServer.phase.preparing');
  }
}

function element<K extends 'p' | 'span' | 'h1' | 'main'>(tag: K, className: string, text = ''): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  made.className = className;
  made.textContent = text;
  return made;
}

/**
 * What the window shows while this PC's own gym server starts, before the
 * page renders (the boot waits for the server): "Tarvo…", what is starting
 * and the host's phase, kept up to date as the host reports it, so that the
 * wait of a first start says what it waits for. Plain elements, as React
 * has not started yet. Returns the function that stops following the host
 * and empties `root`.
 */
export function show_server_starting(root: HTMLElement): () => void {
  const phase = element('p', 'text-sm font-normal text-muted');
  phase.setAttribute('role', 'status');
  // The product's name reads left to right in Arabic too (its dots after it).
  const name = element('p', 'opacity-60', 'Tarvo…');
  name.dir = 'ltr';
  const busy = element('span', 'mt-2 size-5 animate-spin rounded-full border-2 border-line border-t-muted');
  busy.setAttribute('aria-hidden', 'true');
  const screen = element('main', 'flex max-w-sm flex-col items-center gap-2 px-6 text-center');
  screen.append(name, element('h1', 'text-base font-semibold text-fg', i18n.t('gymServer.title')), phase, busy);
  const show = () => {
    phase.textContent = phase_text(host_state_store.get().status.phase);
  };
  show();
  const stop = host_state_store.subscribe(show);
  root.replaceChildren(screen);
  return () => {
    stop();
    root.replaceChildren();
  };
}
