// Inbound allow rules in the Windows firewall, through the firewall cmdlets
// in one elevated PowerShell (one UAC prompt): every rule of the display name
// (netsh's "name") is removed and the rule added again, inbound, allow, TCP,
// the one local port, all profiles, limited to the source networks when some
// are given. The name and the networks reach the script as data.
#include <string>
#include <vector>

#include "platform/firewall.h"
#include "platform/network.h"
#include "platform/windows/elevation_windows.h"

namespace tarvo::platform {

std::vector<std::string> local_ipv4_networks() {
  std::vector<std::string> addresses;
  for (const auto& adapter : network_adapters()) {
    if (adapter.value("status", "") != "Up") continue;
    for (const auto& a : adapter["ipv4"])
      addresses.push_back(a.value("address", "") + "/" + std::to_string(a.value("prefix", 0u)));
  }
  return networks_of(addresses);
}

Result<std::vector<std::string>> windows_rule_command(std::string_view name, std::uint16_t port,
                                                      const std::vector<std::string>& sources) {
  bool bad = name.empty() || name.size() > 100;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) bad = true;
  }
  if (bad) return err("invalid rule name: " + std::string(name));
  std::string networks;
  for (const auto& source : sources) {
    TRY(network, ipv4_network(source));
    if (network != source) return err("not an IPv4 network: " + source);
    networks += (networks.empty() ? "" : ",") + network;
  }
  std::string script = "$ErrorActionPreference = 'Stop'\n" + winrun::ps_data("n", name) + "\n";
  std::string remote;
  if (!networks.empty()) {
    script += winrun::ps_data("s", networks) + "\n";
    remote = " -RemoteAddress ($s -split ',')";
  }
  script +=
      "Get-NetFirewallRule -DisplayName $n -ErrorAction SilentlyContinue | Remove-NetFirewallRule\n"
      "New-NetFirewallRule -DisplayName $n -Direction Inbound -Action Allow -Protocol TCP -LocalPort " +
      std::to_string(port) + " -Profile Any" + remote + " | Out-Null\n";
  return winrun::powershell_argv(script);
}

Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run,
                               const std::vector<std::string>& sources) {
  TRY(command, windows_rule_command(name, port, sources));
  return run_elevated_step(command, run);
}

}  // namespace tarvo::platform
