import { useQueryClient } from '@tanstack/react-query';
import { Check, Languages } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { auth_api } from '@/lib/auth/auth-api';
import { change_language, current_language, languages, type LanguageCode } from '@/lib/i18n';
import { Button } from './button';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from './dropdown-menu';

/**
 * The three languages. With `persist` the choice is also saved in the
 * signed-in user's profile; every cached query then reloads in the new language.
 */
export function LanguageSwitch({ persist = true }: { persist?: boolean }) {
  useTranslation();
  const client = useQueryClient();
  const current = current_language();

  async function choose(code: LanguageCode) {
    await change_language(code);
    if (persist) await auth_api.updateProfile({ locale: code }).catch(() => undefined);
    void client.invalidateQueries();
  }

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="sm" aria-label={languages.find((l) => l.code === current)?.label}>
          <Languages className="size-4" aria-hidden />
          <span>{languages.find((l) => l.code === current)?.label}</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        {languages.map((language) => (
          <DropdownMenuItem key={language.code} active={language.code === current} onSelect={() => void choose(language.code)} lang={language.code} dir={language.dir}>
            <span className="flex-1">{language.label}</span>
            {language.code === current && <Check className="size-4" aria-hidden />}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
