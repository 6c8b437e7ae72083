import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';

describe('menus before their code is in', () => {
  it('draw their trigger at once, and a press on it opens the menu once the code has come', async () => {
    // A fresh copy of the module: the tests' setup loads the menus' code up front.
    vi.resetModules();
    const { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } = await import('./dropdown-menu');
    const chosen = vi.fn();
    render(
      <DropdownMenu>
        <DropdownMenuTrigger className="trigger">Language</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem onSelect={chosen}>Français</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    const trigger = screen.getByRole('button', { name: 'Language' });
    expect(trigger).toHaveAttribute('aria-haspopup', 'menu');
    expect(trigger).toHaveAttribute('aria-expanded', 'false');
    expect(trigger).toHaveClass('trigger');
    // Pressed at once, before the code is in.
    fireEvent.pointerDown(trigger, { button: 0 });
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Français' }));
    expect(chosen).toHaveBeenCalledOnce();
    expect(screen.queryByRole('menuitem')).not.toBeInTheDocument();
  });
});
