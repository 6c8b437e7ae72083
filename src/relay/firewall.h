// relay_allow_firewall and boxes_allow_firewall: one inbound allow rule per
// listener, named "Tarvo fingerprint terminals" and "Tarvo gate boxes",
// re-created with the port given. The change is elevated and the command
// waits for it (the window thread is held meanwhile).
//
// The gate boxes' listener takes swipes from whoever calls it (the boxes
// cannot authenticate), so its rule admits the local network only: on
// Windows "remoteip=localsubnet", here the IPv4 networks of the PC's
// interfaces. The terminals' rule admits every source.
//
// On Windows the change is PowerShell starting cmd.exe elevated (the UAC
// prompt) to delete the rule of that name and add it again through netsh;
// firewall_script and firewall_powershell_command build that command line.
// Here the rule is made in the firewall that filters the PC's input:
// firewalld, ufw or nftables (platform/firewall.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "platform/firewall.h"
#include "util/result.h"

namespace tarvo::relay {

inline constexpr std::string_view kRelayRuleName = "Tarvo fingerprint terminals";
inline constexpr std::string_view kBoxesRuleName = "Tarvo gate boxes";

// Who a rule lets in.
enum class Reach { anywhere, local_network };

// The PowerShell script: stop at the first error; start cmd.exe elevated,
// hidden, and wait; cmd deletes every rule of the name, then adds the new one
// (with "remoteip=localsubnet" for the local network only).
std::string firewall_script(std::string_view name, std::uint16_t port, Reach reach = Reach::anywhere);
// powershell.exe -NoProfile -NonInteractive -EncodedCommand {script as
// UTF-16LE, Base64}.
std::vector<std::string> firewall_powershell_command(std::string_view name, std::uint16_t port,
                                                     Reach reach = Reach::anywhere);

// What the firewall commands run the change with. Managed as a state only to
// replace the elevated runner and the PC's networks (tests); without it (or
// for an empty member) run_elevated and platform::local_ipv4_networks are
// used.
struct FirewallServices {
  platform::ElevatedRunner run;
  std::function<std::vector<std::string>()> local_networks;
};

// The common body of both commands.
Result<void> allow_firewall_port(Application& app, std::string_view name, std::uint16_t port,
                                 Reach reach = Reach::anywhere);

}  // namespace tarvo::relay

namespace tarvo {
bridge::CommandResult relay_allow_firewall(bridge::Args& args);
}  // namespace tarvo
