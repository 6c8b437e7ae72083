// The time seam of the panel code: the PC's wall clock (which panels are set
// to and which stamps events when a panel's clock could not be set) and a
// monotonic clock (which says when a connection's clock is due again).
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvo::c3 {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since 1970-01-01 UTC, rounded towards minus infinity.
  virtual std::int64_t unix_seconds() = 0;
  virtual std::chrono::steady_clock::time_point monotonic() = 0;
};

// The system's clocks.
Clock& system_clock();

}  // namespace tarvo::c3
