import { Moon, Sun } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { current_theme, toggle_theme } from '@/lib/theme';
import { Button } from './button';

export function ThemeSwitch() {
  const { t } = useTranslation();
  const [theme, setTheme] = useState(current_theme);
  return (
    <Button variant="ghost" size="icon" aria-label={t('common.theme')} title={t('common.theme')} onClick={() => setTheme(toggle_theme())}>
      {theme === 'dark' ? <Sun className="size-4" aria-hidden /> : <Moon className="size-4" aria-hidden />}
    </Button>
  );
}
