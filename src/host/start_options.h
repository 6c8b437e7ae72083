// Timings of a host start. The defaults are the product's; tests shorten
// them.
#pragma once

#include <chrono>

#include "host/gateway.h"

namespace tarvo {

struct StartOptions {
  std::chrono::milliseconds ready_timeout{15000};  // for all four workers to accept connections
  GatewayOptions gateway;
};

}  // namespace tarvo
