/// <reference types="vite/client" />

declare const __DESKTOP_VERSION__: string;

interface ImportMetaEnv {
  /** Origin of the hosted gym service, e.g. "https://hub.tarvo.app". */
  readonly VITE_HOSTED_ORIGIN?: string;
  /** Domain under which a gym's bare name is completed ("ironclub" → "ironclub.tarvo.app"); by default the hosted origin's host without its first label. */
  readonly VITE_HOSTED_DOMAIN?: string;
}
