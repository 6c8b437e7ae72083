import { useEffect, useState } from 'react';

/** Where the toaster shows its toasts: top centre (its usual place) or bottom centre, `offset` px from that edge. */
export type ToastPlace = { position: 'top-center' | 'bottom-center'; offset: number | null };

/** The open dialog's top and bottom and the bottom of its header (title and close button), in px from the window's top. */
export type DialogBoxes = { top: number; bottom: number; header_bottom: number };

/**
 * The height a stack of toasts takes from the window's edge: the toaster's
 * own 24 px margin, a toast of up to three lines and the two toasts peeking
 * behind it, and a gap before the dialog.
 */
export const TOAST_ROOM = 140;
/** The gap between a dialog's header and toasts placed over its body. */
const UNDER_HEADER = 8;

const USUAL: ToastPlace = { position: 'top-center', offset: null };

/**
 * Toasts never cover an open dialog's title, close button or footer
 * buttons: they stay above the dialog when the room there holds them, else
 * go below it, else (a dialog as tall as the window) over its body, just
 * under its header.
 */
export function toast_place(window_height: number, dialog: DialogBoxes | null): ToastPlace {
  if (!dialog || dialog.top >= TOAST_ROOM) return USUAL;
  if (window_height - dialog.bottom >= TOAST_ROOM) return { position: 'bottom-center', offset: null };
  return { position: 'top-center', offset: Math.round(dialog.header_bottom + UNDER_HEADER) };
}

/** The open dialog in front (the last one opened), if any. */
function front_dialog(): Element | null {
  const open = document.querySelectorAll('[role="dialog"][data-state="open"], [role="alertdialog"][data-state="open"]');
  return open.length ? open[open.length - 1] : null;
}

function boxes(dialog: Element): DialogBoxes {
  const box = dialog.getBoundingClientRect();
  const header = dialog.querySelector('[data-dialog-header]')?.getBoundingClientRect();
  return { top: box.top, bottom: box.bottom, header_bottom: header ? header.bottom : box.top };
}

/**
 * The toasts' place, kept up to date as dialogs open, close and change size
 * and as the window is resized (measured at most once per frame).
 */
export function use_toast_place(): ToastPlace {
  const [place, setPlace] = useState<ToastPlace>(USUAL);
  useEffect(() => {
    let frame = 0;
    let watched: Element | null = null;
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => schedule());
    const measure = () => {
      frame = 0;
      const dialog = front_dialog();
      if (dialog !== watched) {
        if (watched) sizes?.unobserve(watched);
        if (dialog) sizes?.observe(dialog);
        watched = dialog;
      }
      const next = toast_place(window.innerHeight, dialog ? boxes(dialog) : null);
      setPlace((current) => (current.position === next.position && current.offset === next.offset ? current : next));
    };
    function schedule() {
      if (!frame) frame = requestAnimationFrame(measure);
    }
    // Dialogs are put in the page (or in the full-screen element) and their state changes as they open and close.
    const changes = new MutationObserver(schedule);
    changes.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-state'] });
    window.addEventListener('resize', schedule);
    schedule();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      changes.disconnect();
      sizes?.disconnect();
      window.removeEventListener('resize', schedule);
    };
  }, []);
  return place;
}
