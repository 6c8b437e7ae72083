/// <reference types="vite/client" />

declare const __DESKTOP_VERSION__: string;

interface ImportMetaEnv {
  /** Origin of the hosted gym service, e.g. "https://hub.tarvo.app". */
  readonly VITE_HOSTED_ORIGIN?: string;
}
