// The byte stream the network drivers talk over, and its TCP form: the host
// trimmed and resolved by the system resolver, the first address only, a 3 s
// connect and 3 s for each read and write.
//
// Connect failures read "{host}: {reason}" (resolution, with the host as
// given), "{host}: no address", "{address}: {reason}" (connect, with the
// socket address such as "192.168.1.50:502"); later failures are the
// system's text alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/result.h"

namespace tarvo::gate {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
  // Fills `buffer` or fails (also when the peer closes first).
  virtual Result<void> read_exact(std::span<std::uint8_t> buffer) = 0;
  // One read of at most buffer.size() bytes; 0 when the peer has closed.
  virtual Result<std::size_t> read_some(std::span<std::uint8_t> buffer) = 0;
};

inline constexpr std::chrono::milliseconds kNetworkTimeout{3000};

// Closed when destroyed.
Result<std::unique_ptr<Stream>> tcp_connect(const std::string& host, std::uint16_t port);

}  // namespace tarvo::gate
