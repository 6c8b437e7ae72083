const DEVICE_KEY = 'tarvo.deviceId';
let in_memory: string | null = null;

function random_id(): string {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * This PC's (or browser's) id for the gym server: 48 lowercase hex digits,
 * made on first use and kept in local storage; without storage it lasts for
 * this page's life.
 */
export function device_id(): string {
  if (in_memory) return in_memory;
  try {
    const stored = localStorage.getItem(DEVICE_KEY);
    if (stored) return (in_memory = stored);
    const made = random_id();
    localStorage.setItem(DEVICE_KEY, made);
    return (in_memory = made);
  } catch {
    return (in_memory ??= random_id());
  }
}

/** A random version 4 UUID. */
export function new_uuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
