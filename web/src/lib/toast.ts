type Toast = typeof import('sonner').toast;

let library: Promise<Toast> | null = null;

/**
 * The toasts' library for code that is part of the first screen: the library
 * is not, and loads with the toaster as the page renders, long before the
 * first toast of such code is made.
 */
export function load_toast(): Promise<Toast> {
  return (library ??= import('sonner').then((m) => m.toast));
}
