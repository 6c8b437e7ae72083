/*
 * Turns the page's pulse into each device's timing and drives a relay output through one on, wait,
 * off cycle.
 */
#include "gate/pulse.h"

#include <algorithm>
#include <thread>

namespace tarvo::gate {

// 50 gives 100 ms, and 20000 gives 10000 ms.
milliseconds clamp_pulse(std::uint32_t pulse_ms) { return std::clamp(milliseconds(pulse_ms), kMinPulse, kMaxPulse); }

std::uint32_t terminal_units(milliseconds pulse) {
  // 250 ms gives 2 units.
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(pulse.count() / 100));
}

std::uint8_t panel_seconds(milliseconds pulse) {
  auto seconds = (pulse.count() + 999) / 1000;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(seconds, 1, 254));
}

std::uint8_t relay_channel(std::uint8_t channel) { return channel <= 1 ? 1 : channel; }

void real_sleep(milliseconds duration) { std::this_thread::sleep_for(duration); }

Result<void> run_pulse(Output& output, milliseconds pulse, const Sleep& sleep) {
  TRY_VOID(output.set(true));
  sleep(pulse);
  Result<void> off;
  for (int attempt = 0; attempt < kOffTries; ++attempt) {
    off = output.set(false);
    if (off) return {};
    sleep(kOffRetryDelay);
  }
  return off;
}

}  // namespace tarvo::gate
