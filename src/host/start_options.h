// Timings of a host start. The defaults are the product's; tests shorten
// them.
#pragma once

#include <chrono>

#include "host/gateway.h"

namespace tarvo {

struct StartOptions {
  std::chrono::milliseconds ready_timeout{15000};  // for all four workers to accept connections
  // For the gateway's port to come free. On Linux the port lies in the range
  // the system hands out to outgoing connections: one of them (a page or a
  // probe calling this very address while the server is down) may hold it
  // for a moment, so a busy port is tried again before the start gives up.
  std::chrono::milliseconds port_wait{20000};
  GatewayOptions gateway;
};

}  // namespace tarvo
