// TCP connections to panels: resolution of the trimmed host (first address
// only), a connect bounded in time, read and write time-outs, no send
// coalescing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "c3/link.h"
#include "platform/net.h"
#include "util/result.h"

namespace tarvo::c3 {

using PanelAddress = platform::net::SocketAddress;

// "{host}: {reason}" or "{host}: no address" on failure, host as given.
Result<PanelAddress> resolve_panel(const std::string& host, std::uint16_t port);

struct Dialed {
  enum class Failure { none, refused, timed_out, other, setup };
  std::unique_ptr<Link> link;  // set when failure is none
  Failure failure = Failure::none;
  std::string reason;  // the system's text

  bool ok() const { return failure == Failure::none; }
};

// Connects within `timeout` and sets read and write time-outs of `timeout`
// (Failure::setup when that fails; the connection is then closed).
Dialed dial(const PanelAddress& address, std::chrono::milliseconds timeout);

}  // namespace tarvo::c3
