export const SCAN_MODES = ['camera', 'device', 'search'] as const;
export type ScanMode = (typeof SCAN_MODES)[number];

const KEY = 'corvel.scanMode';

/** The mode this PC last used; the camera when none was saved (or the saved one is unknown). */
export function saved_scan_mode(): ScanMode {
  try {
    const value = localStorage.getItem(KEY);
    return (SCAN_MODES as readonly string[]).includes(value ?? '') ? (value as ScanMode) : 'camera';
  } catch {
    return 'camera';
  }
}

export function save_scan_mode(mode: ScanMode): void {
  try {
    localStorage.setItem(KEY, mode);
  } catch {
    // Storage refused (private window, full): the mode lasts for this visit only.
  }
}
