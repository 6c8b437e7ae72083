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
// A rule may be limited to some IPv4 source networks (the gate boxes'
// listener, which cannot authenticate its callers): in firewalld the service
// is then not enabled in the zones but given one rich rule per network
// ('rule family="ipv4" source address="{net}" service name="{service}"
// accept'); in ufw one "allow from {net} to any port {port} proto tcp" per
// network; in nftables "ip saddr { {nets} } tcp dport {port} accept", left
// out of the ip6 tables. Such a rule admits IPv4 only: the boxes are given
// the PC's IPv4 address.
// All of it is one elevated shell script (one prompt), which detects the
// firewall itself and leaves the resulting nft ruleset in a report file.
// That ruleset is then checked for a drop or reject that still stops a new
// connection to the port.
//
// On Windows the rule is made by the firewall cmdlets in one elevated
// PowerShell (windows_rule_command): every rule of the display name removed,
// then an inbound TCP allow rule for the port in all profiles, with
// -RemoteAddress set to the source networks when some are given.
// inbound_rule_command and blocking_chain belong to nftables and exist on
// Linux only; windows_rule_command on Windows only.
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

// `text` when it is an IPv4 network "a.b.c.d/len": four decimal numbers
// 0-255 without leading zeros, a prefix length 1-32, no host bits set.
// Anything else is refused, so that only such texts reach the elevated
// script.
Result<std::string> ipv4_network(std::string_view text);

// The networks of interface addresses given as "a.b.c.d/len" (host bits
// allowed, as an interface holds them): each as its network, once, a network
// inside another left out (nft refuses overlapping elements in one set).
// With none that is usable, the private ranges 10.0.0.0/8, 172.16.0.0/12 and
// 192.168.0.0/16 stand for the local network.
std::vector<std::string> networks_of(const std::vector<std::string>& addresses);
// networks_of the IPv4 addresses of the PC's up, non-loopback interfaces.
std::vector<std::string> local_ipv4_networks();

// The elevated command that (re)creates the rule and writes the resulting
// ruleset (nft -j list ruleset) to `report`: `/bin/sh -c SCRIPT
// tarvo-firewall NAME PORT REPORT CHAIN SERVICE [NETWORK...]`, the rule
// admitting only the source networks given, or every source without any.
// Refused for a name that is empty, longer than 100 bytes, or holds a
// double quote, a backslash or a control character, and for a network that
// is not an ipv4_network (the script checks them again).
Result<std::vector<std::string>> inbound_rule_command(std::string_view name, std::uint16_t port,
                                                      const std::string& report,
                                                      const std::vector<std::string>& sources = {});

// Checks a ruleset (the JSON of `nft -j list ruleset`) for a new IPv4 TCP
// connection to `port` from another machine, at `source` (an IPv4 address)
// when given: the first input filter chain (families ip and inet) that
// certainly drops or rejects it, as "{family} {table} {chain}". Only what is
// certain counts: a rule whose conditions can't be judged (source addresses
// without a `source`, other addresses, interfaces other than lo, marks, ...)
// makes the chain's outcome unknown, and an unknown outcome is not reported.
std::optional<std::string> blocking_chain(const json& ruleset, std::uint16_t port,
                                          std::optional<std::string> source = std::nullopt);

// The elevated PowerShell command (Windows) that (re)creates the rule: the
// name and the networks travel as data, never as script text. Refused for a
// name that is empty, longer than 100 bytes or holds a control character,
// and for a network that is not an ipv4_network.
Result<std::vector<std::string>> windows_rule_command(std::string_view name, std::uint16_t port,
                                                      const std::vector<std::string>& sources = {});

// Makes the change through `run` and judges it: the elevated outcome, then
// "failed (port {port} is still blocked by {chain})" when the ruleset
// still stops the port (for a rule limited to `sources`, judged for a
// connection from an address of each network). On Windows the elevated
// outcome is all there is.
Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run,
                               const std::vector<std::string>& sources = {});

}  // namespace tarvo::platform
