// The parts of the firewall rules that do not depend on the firewall: the
// names derived from a rule's name and the IPv4 networks a rule admits.
#include <algorithm>
#include <vector>

#include "platform/common/ipv4_cidr.h"
#include "platform/firewall.h"

namespace tarvo::platform {
namespace {

using namespace cidr;

std::string name_with(std::string_view name, char separator) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else out += separator;
  }
  return out;
}

}  // namespace

std::string firewall_chain(std::string_view name) { return name_with(name, '_'); }
std::string firewall_service(std::string_view name) { return name_with(name, '-'); }

Result<std::string> ipv4_network(std::string_view text) {
  auto network = parse_cidr(text);
  if (!network || (network->address & ~mask_of(network->length)) != 0)
    return err("not an IPv4 network: " + std::string(text));
  return network_text(*network);
}

std::vector<std::string> networks_of(const std::vector<std::string>& addresses) {
  std::vector<Network> found;
  for (const auto& text : addresses)
    if (auto n = parse_cidr(text)) found.push_back(Network{n->address & mask_of(n->length), n->length});
  // Wider networks first, so that one inside another is seen as held.
  std::stable_sort(found.begin(), found.end(), [](const Network& a, const Network& b) { return a.length < b.length; });
  std::vector<std::string> out;
  std::vector<Network> kept;
  for (const auto& n : found) {
    bool held = std::any_of(kept.begin(), kept.end(), [&](const Network& k) { return k.holds(n.address); });
    if (held) continue;
    kept.push_back(n);
    out.push_back(network_text(n));
  }
  // No interface address to go by (not connected yet, or not readable): the
  // private ranges, where a gym's local network lives, rather than no limit.
  if (out.empty()) return {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"};
  return out;
}

}  // namespace tarvo::platform
