import { api } from '@/lib/api/client';
import type { EditorStatus } from '@/lib/editor/types';

const base = (gymId: string) => `/gyms/${gymId}/editor`;

/** The gym's editor device on the gym server; every call answers the gym's editor status. */
export const editor_api = {
  status: (gymId: string) => api.get<EditorStatus>(base(gymId)),

  /** Names this device the editor; `force` takes the claim from a device that may still have unsent changes. */
  claim: (gymId: string, device_name: string, force: boolean) => api.put<EditorStatus>(base(gymId), { device_name, force }),

  /** Stops using an editor device. */
  clear: (gymId: string, force: boolean) => api.delete<EditorStatus>(force ? `${base(gymId)}?force=1` : base(gymId)),

  /** The editor device's sign of life, with how much it has not sent yet. */
  heartbeat: (gymId: string, pending: number, release: boolean) => api.post<EditorStatus>(`${base(gymId)}/heartbeat`, { pending, release }),
};
