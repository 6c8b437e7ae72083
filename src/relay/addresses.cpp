#include "relay/addresses.h"

#include <algorithm>

#include "platform/net.h"

namespace tarvo::relay {

std::vector<std::string> local_ipv4_addresses() {
  std::vector<std::string> out;
  for (const auto& a : platform::net::local_ipv4_addresses(true)) {
    if (a.address.rfind("169.254.", 0) == 0) continue;  // link-local: no device is set up to reach it
    out.push_back(a.address);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tarvo::relay
