// The menus' parts on Radix: loaded once, after the first screen, by
// `dropdown-menu.tsx`, which every menu of the page goes through.
import * as Menu from '@radix-ui/react-dropdown-menu';
import type { ComponentProps } from 'react';
import { class_join } from '@/lib/class-join';

/**
 * Menus are not modal: a modal menu hides the rest of the page from
 * assistive technology while its controls stay focusable. Focus still moves
 * into the open menu and returns to its trigger.
 */
export function DropdownMenu({ modal = false, ...rest }: ComponentProps<typeof Menu.Root>) {
  return <Menu.Root modal={modal} {...rest} />;
}
export const DropdownMenuTrigger = Menu.Trigger;

/** The menu panel: aligned to the trigger's end, 6 px away. */
export function DropdownMenuContent({ className, align = 'end', sideOffset = 6, ...rest }: ComponentProps<typeof Menu.Content>) {
  return (
    <Menu.Portal container={typeof document === 'undefined' ? undefined : ((document.fullscreenElement as HTMLElement | null) ?? undefined)}>
      <Menu.Content
        align={align}
        sideOffset={sideOffset}
        className={class_join('z-50 min-w-48 rounded-xl border border-line bg-surface p-1 text-fg shadow-lg', className)}
        {...rest}
      />
    </Menu.Portal>
  );
}

export function DropdownMenuItem({ className, danger, active, ...rest }: ComponentProps<typeof Menu.Item> & { danger?: boolean; active?: boolean }) {
  return (
    <Menu.Item
      data-active={active || undefined}
      className={class_join(
        'flex cursor-pointer select-none items-center gap-2 rounded-lg px-2.5 py-2 text-sm outline-none',
        'data-[highlighted]:bg-subtle data-[disabled]:opacity-50',
        active && 'font-semibold',
        danger ? 'text-danger' : 'text-fg',
        className,
      )}
      {...rest}
    />
  );
}

export function DropdownMenuLabel({ className, ...rest }: ComponentProps<typeof Menu.Label>) {
  return <Menu.Label className={class_join('px-2.5 py-1.5 text-start text-xs font-semibold text-muted', className)} {...rest} />;
}

export function DropdownMenuSeparator({ className, ...rest }: ComponentProps<typeof Menu.Separator>) {
  return <Menu.Separator className={class_join('my-1 h-px bg-line', className)} {...rest} />;
}
