/** How long the device searches wait after the last keystroke. */
export const SEARCH_DELAY_MS = 250;
