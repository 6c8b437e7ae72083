// The PC's IPv4 addresses as devices on the network would use them: every
// interface's (down ones included), loopback (127.x) and link-local
// (169.254.x) left out, dotted decimal, sorted and without repeats. Shown by
// the relay and gate-box status so the user knows what to type into a device.
#pragma once

#include <string>
#include <vector>

namespace tarvo::relay {

std::vector<std::string> local_ipv4_addresses();

}  // namespace tarvo::relay
