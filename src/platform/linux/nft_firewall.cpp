#include "platform/elevation.h"
#include "platform/firewall.h"

namespace tarvo::platform {

std::string firewall_chain(std::string_view name) {
  std::string chain;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') chain += static_cast<char>(c + 32);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) chain += c;
    else chain += '_';
  }
  return chain;
}

Result<std::vector<std::string>> inbound_rule_command(std::string_view name, std::uint16_t port) {
  bool bad = name.empty() || name.size() > 100;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F) bad = true;
  }
  if (bad) return err("invalid rule name: " + std::string(name));
  std::string table = "inet " + std::string(kFirewallTable);
  std::string chain = table + " " + firewall_chain(name);
  std::string script = "add table " + table + " ; add chain " + chain +
                       " { type filter hook input priority filter ; policy accept ; } ; flush chain " + chain +
                       " ; add rule " + chain + " tcp dport " + std::to_string(port) + " accept comment \"" +
                       std::string(name) + "\"";
  return std::vector<std::string>{"nft", script};
}

Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run) {
  TRY(command, inbound_rule_command(name, port));
  TRY(code, run(command));
  return elevated_outcome(code);
}

}  // namespace tarvo::platform
