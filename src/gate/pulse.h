// The pulse of a gate: its length, the units the devices that time their own
// output are given, and the on / wait / off pattern of the relays.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "util/result.h"

namespace tarvo::gate {

using std::chrono::milliseconds;

inline constexpr milliseconds kMinPulse{100};
inline constexpr milliseconds kMaxPulse{10000};
inline constexpr int kOffTries = 3;
inline constexpr milliseconds kOffRetryDelay{200};

// The page's pulseMs bounded to 100-10000 ms: the only pulse drivers see.
milliseconds clamp_pulse(std::uint32_t pulse_ms);

// Standalone terminals unlock for whole 100 ms units: rounded down, at
// least 1.
std::uint32_t terminal_units(milliseconds pulse);
// Panels open a door for whole seconds: rounded up, 1 to 254.
std::uint8_t panel_seconds(milliseconds pulse);

// The relay channel written for a gate's channel: 0 and 1 both mean the
// first channel, 1.
std::uint8_t relay_channel(std::uint8_t channel);

// One switchable output on an open device.
class Output {
 public:
  virtual ~Output() = default;
  virtual Result<void> set(bool on) = 0;
};

using Sleep = std::function<void(milliseconds)>;
void real_sleep(milliseconds duration);

// Switches on once, waits the pulse, then switches off: up to 3 tries, with
// a 200 ms pause after each failed one (the third included). A failed
// on-switch ends at once without any off-switch; three failed off-switches
// give the last try's error.
Result<void> run_pulse(Output& output, milliseconds pulse, const Sleep& sleep = real_sleep);

}  // namespace tarvo::gate
