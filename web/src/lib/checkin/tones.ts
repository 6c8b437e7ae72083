type ToneStatus = 'granted' | 'already_checked_in' | 'queued' | 'denied' | string;

const GAIN = 0.15;
const STEP_S = 0.22;
const LENGTH_S = 0.18;
const CLOSE_AFTER_MS = 1000;

function tones_for(status: ToneStatus): { frequencies: number[]; wave: OscillatorType } {
  if (status === 'granted') return { frequencies: [880], wave: 'sine' };
  if (status === 'already_checked_in' || status === 'queued') return { frequencies: [660], wave: 'sine' };
  return { frequencies: [220, 180], wave: status === 'denied' ? 'square' : 'sine' };
}

/**
 * The desk's sound for a check-in result: one high tone to enter, one middle
 * tone for already in or saved for later, two low tones for a refusal.
 * Silent where audio is unavailable.
 */
export async function play_checkin_tone(status: ToneStatus): Promise<void> {
  try {
    const Context = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    // A window that has had no click yet (kiosk, live screen) starts its
    // audio suspended; tones scheduled on a suspended clock never sound.
    if (context.state === 'suspended') {
      try {
        await context.resume();
      } catch {
        // Still suspended: the tones are scheduled anyway.
      }
    }
    const { frequencies, wave } = tones_for(status);
    const start = context.currentTime;
    frequencies.forEach((frequency, k) => {
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = wave;
      oscillator.frequency.value = frequency;
      gain.gain.value = GAIN;
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.start(start + STEP_S * k);
      oscillator.stop(start + STEP_S * k + LENGTH_S);
    });
    setTimeout(() => {
      void context.close().catch(() => undefined);
    }, CLOSE_AFTER_MS);
  } catch {
    // Audio failures never disturb a check-in.
  }
}
