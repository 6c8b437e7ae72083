/** The screen's own settings, kept on this PC; a storage failure gives the default. */

export type LiveLayout = 'standard' | 'expiry';
export type CameraFacing = 'user' | 'environment';

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Kept until the page reloads.
  }
}

/** null = the main page, n = screen window n. */
export type ScreenRef = number | null;

const sound_key = (screen: ScreenRef) => (screen === null ? 'corvel.liveSound' : `corvel.liveSound.screen${screen}`);
const layout_key = (screen: ScreenRef) => (screen === null ? 'corvel.liveLayout' : `corvel.liveLayout.screen${screen}`);
export const KIOSK_CAMERA_KEY = 'corvel.kioskCamera';

export const live_settings = {
  /** The main page sounds unless turned off; a screen window stays silent unless turned on. */
  sound(screen: ScreenRef): boolean {
    const value = read(sound_key(screen));
    return screen === null ? value !== 'off' : value === 'on';
  },
  set_sound(screen: ScreenRef, on: boolean): void {
    write(sound_key(screen), on ? 'on' : 'off');
  },
  layout(screen: ScreenRef): LiveLayout {
    return read(layout_key(screen)) === 'expiry' ? 'expiry' : 'standard';
  },
  set_layout(screen: ScreenRef, layout: LiveLayout): void {
    write(layout_key(screen), layout);
  },
  kiosk_camera(): CameraFacing {
    return read(KIOSK_CAMERA_KEY) === 'environment' ? 'environment' : 'user';
  },
  set_kiosk_camera(facing: CameraFacing): void {
    write(KIOSK_CAMERA_KEY, facing);
  },
};
