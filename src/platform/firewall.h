// Inbound allow rules for the program's listeners, one rule per name:
// creating a rule again replaces the old one, so it always holds the last
// port given.
//
// The rule goes into the firewall that filters the PC's input, since an
// accept in a table of our own does not outvote another table's drop:
//   - firewalld when it runs: a permanent service named after the rule
//     ("tarvo-gate-boxes", short name the rule name) holding the one port,
//     enabled in the default zone and in every active zone, then a reload;
//   - otherwise ufw when it is active: "allow {port}/tcp" with the rule name
//     as its comment, after deleting the rules that carry that comment;
//   - otherwise nftables: "tcp dport {port} accept" with the rule name as its
//     comment, inserted first in every filter chain on the input hook of the
//     ip, ip6 and inet tables (our own rules of that name, wherever they are,
//     are deleted in the same transaction); with no such chain, a chain of
//     our own table ("inet tarvo") that holds only that rule.
// All of it is one elevated shell script (one prompt), which detects the
// firewall itself and leaves the resulting nft ruleset in a report file.
// That ruleset is then checked for a drop or reject that still stops a new
// connection to the port. (The Windows build's netsh command line is built
// by relay/firewall.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/elevation.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo::platform {

inline constexpr std::string_view kFirewallTable = "tarvo";

// The nft chain of our own table for the rule `name`: its letters and digits
// in lower case, every other character as "_" ("Tarvo gate boxes" ->
// "tarvo_gate_boxes").
std::string firewall_chain(std::string_view name);
// The firewalld service for the rule `name`, likewise with "-"
// ("tarvo-gate-boxes").
std::string firewall_service(std::string_view name);

// The elevated command that (re)creates the rule and writes the resulting
// ruleset (nft -j list ruleset) to `report`: `/bin/sh -c SCRIPT
// tarvo-firewall NAME PORT REPORT CHAIN SERVICE`. Refused for a name that is
// empty, longer than 100 bytes, or holds a double quote, a backslash or a
// control character.
Result<std::vector<std::string>> inbound_rule_command(std::string_view name, std::uint16_t port,
                                                      const std::string& report);

// Checks a ruleset (the JSON of `nft -j list ruleset`) for a new IPv4 TCP
// connection from the network to `port`: the first input filter chain
// (families ip and inet) that certainly drops or rejects it, as "{family}
// {table} {chain}". Only what is certain counts: a rule whose conditions
// can't be judged (addresses, interfaces other than lo, marks, ...) makes
// the chain's outcome unknown, and an unknown outcome is not reported.
std::optional<std::string> blocking_chain(const json& ruleset, std::uint16_t port);

// Makes the change through `run` and judges it: the elevated outcome, then
// "failed (port {port} is still blocked by {chain})" when the ruleset
// still stops the port.
Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run);

}  // namespace tarvo::platform
