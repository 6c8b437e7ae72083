// The byte stream under one panel connection. Its failures are already the
// panel layer's texts: "the panel closed the connection (is ZKAccess open on
// a PC?)" for a reset, an aborted connection or an early end of data, "the
// panel did not answer in time" for a read or write time-out, and the
// system's text for anything else.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "util/result.h"

namespace tarvo::c3 {

inline constexpr const char* kClosedText = "the panel closed the connection (is ZKAccess open on a PC?)";
inline constexpr const char* kTimeoutText = "the panel did not answer in time";

class Link {
 public:
  virtual ~Link() = default;  // closes the connection
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
  // Fills `buffer` or fails.
  virtual Result<void> read_exact(std::span<std::uint8_t> buffer) = 0;
  // Best effort: failures are ignored.
  virtual void set_read_timeout(std::chrono::milliseconds timeout) = 0;
  // Shuts both directions down; best effort.
  virtual void shutdown() = 0;
};

}  // namespace tarvo::c3
