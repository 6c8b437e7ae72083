// Inbound allow rules for the program's listeners, one rule per name:
// creating a rule again replaces the old one, so it always holds the last
// port given. The change runs elevated; its exit code is judged by
// elevated_outcome (0 success, declined prompt "canceled", anything else
// "failed ({code})").
//
// Here the rules live in nftables: one table of the program's own ("inet
// tarvo"), and per rule name one chain hooked on input that holds exactly the
// rule "tcp dport {port} accept" with the name as its comment. The change is
// one nft transaction. (The Windows build's netsh command line is built by
// relay/firewall.h.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/elevation.h"
#include "util/result.h"

namespace tarvo::platform {

inline constexpr std::string_view kFirewallTable = "tarvo";

// The nft chain that holds the rule `name`: its letters and digits in lower
// case, every other character as "_" ("Tarvo gate boxes" -> "tarvo_gate_boxes").
std::string firewall_chain(std::string_view name);

// The elevated command that (re)creates the rule. Refused for a name that is
// empty, longer than 100 bytes, or holds a double quote, a backslash or a
// control character.
Result<std::vector<std::string>> inbound_rule_command(std::string_view name, std::uint16_t port);

Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run);

}  // namespace tarvo::platform
