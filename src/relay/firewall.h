// relay_allow_firewall and boxes_allow_firewall: one inbound allow rule per
// listener, named "Tarvo fingerprint terminals" and "Tarvo gate boxes",
// re-created with the port given. The change is elevated and the command
// waits for it (the window thread is held meanwhile).
//
// On Windows the change is PowerShell starting cmd.exe elevated (the UAC
// prompt) to delete the rule of that name and add it again through netsh;
// firewall_script and firewall_powershell_command build that command line.
// Here the rule is made in the firewall that filters the PC's input:
// firewalld, ufw or nftables (platform/firewall.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "platform/firewall.h"
#include "util/result.h"

namespace tarvo::relay {

inline constexpr std::string_view kRelayRuleName = "Tarvo fingerprint terminals";
inline constexpr std::string_view kBoxesRuleName = "Tarvo gate boxes";

// The PowerShell script: stop at the first error; start cmd.exe elevated,
// hidden, and wait; cmd deletes every rule of the name, then adds the new one.
std::string firewall_script(std::string_view name, std::uint16_t port);
// powershell.exe -NoProfile -NonInteractive -EncodedCommand {script as
// UTF-16LE, Base64}.
std::vector<std::string> firewall_powershell_command(std::string_view name, std::uint16_t port);

// What the firewall commands run the change with. Managed as a state only to
// replace the elevated runner (tests); without it run_elevated is used.
struct FirewallServices {
  platform::ElevatedRunner run;
};

// The common body of both commands.
Result<void> allow_firewall_port(Application& app, std::string_view name, std::uint16_t port);

}  // namespace tarvo::relay

namespace tarvo {
bridge::CommandResult relay_allow_firewall(bridge::Args& args);
}  // namespace tarvo
