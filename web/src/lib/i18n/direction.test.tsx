import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui';
import { change_language } from '.';
import { LanguageDirection } from './direction';

afterEach(async () => {
  await act(() => change_language('en'));
});

function Page() {
  return (
    <LanguageDirection>
      <DropdownMenu open>
        <DropdownMenuTrigger>menu</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem>item</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </LanguageDirection>
  );
}

describe('writing direction', () => {
  it.each([
    { language: 'ar', dir: 'rtl' },
    { language: 'fr', dir: 'ltr' },
    { language: 'en', dir: 'ltr' },
  ] as const)('in $language the document and its menus run $dir', async ({ language, dir }) => {
    // Start from the other direction so that a menu stuck on its first direction is caught.
    await act(() => change_language(dir === 'rtl' ? 'fr' : 'ar'));
    render(<Page />);
    await act(() => change_language(language));
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual([language, dir]);
    expect(screen.getByRole('menu')).toHaveAttribute('dir', dir);
  });
});
