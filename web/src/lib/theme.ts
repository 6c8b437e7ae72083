const THEME_KEY = 'corvel.theme';
export type Theme = 'light' | 'dark';

export function theme_preference(): Theme {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    if (stored === 'light' || stored === 'dark') return stored;
  } catch {
    // Storage unavailable: follow the system.
  }
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

export function apply_theme(theme: Theme): void {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

export function current_theme(): Theme {
  return document.documentElement.classList.contains('dark') ? 'dark' : 'light';
}

export function toggle_theme(): Theme {
  const next: Theme = current_theme() === 'dark' ? 'light' : 'dark';
  apply_theme(next);
  try {
    localStorage.setItem(THEME_KEY, next);
  } catch {
    // Storage unavailable.
  }
  return next;
}
