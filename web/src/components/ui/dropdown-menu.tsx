import type * as Menu from '@radix-ui/react-dropdown-menu';
import {
  cloneElement,
  createContext,
  isValidElement,
  useContext,
  useEffect,
  useState,
  type ComponentProps,
  type KeyboardEvent,
  type PointerEvent,
  type ReactElement,
} from 'react';
import { create_store } from '@/lib/store';

/**
 * The page's menus. Their library (Radix, with its positioning and focus
 * code) is not part of the first screen: it loads as soon as a menu is
 * drawn, and until it is in, a menu's trigger is a plain button that looks
 * the same; a press on it opens the menu once the code has come.
 */
type Parts = typeof import('./dropdown-menu-parts');

const parts_store = create_store<{ parts: Parts | null }>({ parts: null });
let loading: Promise<Parts> | null = null;

/** Loads the menus' code once; every menu drawn by then switches to it. */
export function load_dropdown_menus(): Promise<Parts> {
  return (loading ??= import('./dropdown-menu-parts').then((parts) => {
    parts_store.set({ parts });
    return parts;
  }));
}

function use_parts(): Parts | null {
  const parts = parts_store.use((s) => s.parts);
  useEffect(() => {
    if (!parts) void load_dropdown_menus().catch(() => undefined);
  }, [parts]);
  return parts;
}

/** Until the code is in: the wish to open, made on the stand-in trigger. */
const Waiting = createContext<(() => void) | null>(null);

type RootProps = ComponentProps<typeof Menu.Root>;

export function DropdownMenu({ open, defaultOpen, onOpenChange, ...rest }: RootProps) {
  const parts = use_parts();
  // Open state kept here unless the caller keeps it: a press on the stand-in
  // trigger may come in just after the code (the press reaches the old button).
  const [own_open, setOwnOpen] = useState(defaultOpen ?? false);
  const change = (next: boolean) => {
    setOwnOpen(next);
    onOpenChange?.(next);
  };
  if (parts) return <parts.DropdownMenu {...rest} open={open ?? own_open} onOpenChange={change} />;
  return <Waiting.Provider value={() => change(true)}>{rest.children}</Waiting.Provider>;
}

type TriggerProps = ComponentProps<typeof Menu.Trigger>;

export function DropdownMenuTrigger({ asChild, children, ...rest }: TriggerProps) {
  const parts = use_parts();
  const ask = useContext(Waiting);
  if (parts) {
    return (
      <parts.DropdownMenuTrigger asChild={asChild} {...rest}>
        {children}
      </parts.DropdownMenuTrigger>
    );
  }
  // As the menu's own trigger does: a press of the main button, or Enter, Space or the down arrow.
  const press = (event: PointerEvent<HTMLElement>) => {
    if (event.button === 0 && !event.ctrlKey) ask?.();
  };
  const key = (event: KeyboardEvent<HTMLElement>) => {
    if (['Enter', ' ', 'ArrowDown'].includes(event.key)) {
      event.preventDefault();
      ask?.();
    }
  };
  const closed = { 'aria-haspopup': 'menu' as const, 'aria-expanded': false, 'data-state': 'closed' };
  if (asChild && isValidElement(children)) {
    const child = children as ReactElement<{ onPointerDown?(event: PointerEvent<HTMLElement>): void; onKeyDown?(event: KeyboardEvent<HTMLElement>): void }>;
    return cloneElement(child, {
      ...rest,
      ...closed,
      onPointerDown: (event: PointerEvent<HTMLElement>) => {
        child.props.onPointerDown?.(event);
        press(event);
      },
      onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
        child.props.onKeyDown?.(event);
        key(event);
      },
    } as Record<string, unknown>);
  }
  return (
    <button
      type="button"
      {...(rest as ComponentProps<'button'>)}
      {...closed}
      onPointerDown={(event) => {
        rest.onPointerDown?.(event as PointerEvent<HTMLButtonElement>);
        press(event);
      }}
      onKeyDown={(event) => {
        rest.onKeyDown?.(event as KeyboardEvent<HTMLButtonElement>);
        key(event);
      }}
    >
      {children}
    </button>
  );
}

export function DropdownMenuContent(props: ComponentProps<Parts['DropdownMenuContent']>) {
  const parts = use_parts();
  return parts ? <parts.DropdownMenuContent {...props} /> : null;
}

export function DropdownMenuItem(props: ComponentProps<Parts['DropdownMenuItem']>) {
  const parts = use_parts();
  return parts ? <parts.DropdownMenuItem {...props} /> : null;
}

export function DropdownMenuLabel(props: ComponentProps<Parts['DropdownMenuLabel']>) {
  const parts = use_parts();
  return parts ? <parts.DropdownMenuLabel {...props} /> : null;
}

export function DropdownMenuSeparator(props: ComponentProps<Parts['DropdownMenuSeparator']>) {
  const parts = use_parts();
  return parts ? <parts.DropdownMenuSeparator {...props} /> : null;
}
