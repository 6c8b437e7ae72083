import { DirectionProvider } from '@radix-ui/react-direction';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { language_dir } from '.';

/**
 * Gives menus, popovers and dialogs the current language's writing
 * direction, so that in Arabic they open, align and read right to left like
 * the document (Radix components default to left to right otherwise).
 */
export function LanguageDirection({ children }: { children: ReactNode }) {
  const { i18n } = useTranslation();
  return <DirectionProvider dir={language_dir(i18n.resolvedLanguage ?? i18n.language)}>{children}</DirectionProvider>;
}
