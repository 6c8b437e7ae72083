// Loopback helpers shared by the network suites.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/net.h"

namespace tarvo::testing {

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline std::uint16_t closed_port() {
  namespace net = tarvo::platform::net;
  auto listener = net::listen(net::loopback(0), {.backlog = 1, .reuse_address = false});
  if (!listener.ok()) throw std::runtime_error("closed_port: " + listener.error());
  auto address = net::local_address(listener->handle());
  if (!address.ok()) throw std::runtime_error("closed_port: " + address.error());
  return address->port();
}

}  // namespace tarvo::testing
