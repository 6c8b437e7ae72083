import { Moon, Sun } from 'lucide-react';
import { useState } from 'react';
import { current_theme, toggle_theme } from '@/lib/theme';
import { Button } from './button';

/** The dictionaries have no word for the theme: the sun and moon symbols name the button in every language. */
const SYMBOL = '☀ / ☾';

export function ThemeSwitch() {
  const [theme, setTheme] = useState(current_theme);
  return (
    <Button variant="ghost" size="icon" aria-label={SYMBOL} title={SYMBOL} onClick={() => setTheme(toggle_theme())}>
      {theme === 'dark' ? <Sun className="size-4" aria-hidden /> : <Moon className="size-4" aria-hidden />}
    </Button>
  );
}
