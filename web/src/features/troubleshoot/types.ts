import type { Device } from '@/lib/devices';
import type { RelayStatus } from '@/lib/gates';
import type { InternetCheck, SystemSnapshot } from '@/lib/diag';

export type CheckLevel = 'ok' | 'info' | 'warn' | 'problem';

import type { CheckAction } from '@/lib/diag';

export type { CheckAction };

export type CheckResult = {
  id: string;
  level: CheckLevel;
  title: string;
  message: string;
  /** Shown numbered when the level is not ok. */
  steps?: string[];
  actions?: CheckAction[];
  /** Technical text, shown folded when the level is not ok. */
  detail?: string;
};

export type GroupId = 'pc' | 'server' | 'gates' | 'fingerprint' | 'printer';

export type CheckGroup = {
  id: GroupId;
  title: string;
  run(context: RunContext): Promise<CheckResult[]>;
};

/** A gym of the signed-in user; `devices`: they may read its terminals. */
export type ManagedGym = { id: string; name: string; devices: boolean };

/** A gym's terminals and the server address they are told. */
export type GymDevices = { devices: Device[]; server: { host: string | null; port: number | string | null } };

/**
 * What every group of one run shares: the system snapshot, the internet
 * check and the relay status are asked once and the promise handed out.
 */
export type RunContext = {
  signed_in: boolean;
  gyms: ManagedGym[];
  system(): Promise<SystemSnapshot>;
  internet(): Promise<InternetCheck>;
  relay(): Promise<RelayStatus>;
  /** The device list of one gym; rejects when it can't be read. */
  devices(gymId: string): Promise<GymDevices>;
  now(): number;
};

/** The level order of a group's results: problems first. */
export const LEVEL_RANK: Record<CheckLevel, number> = { problem: 0, warn: 1, info: 2, ok: 3 };
