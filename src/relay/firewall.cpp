/*
 * Builds the Windows firewall command line and makes the inbound allow rule through the platform
 * layer. allow_firewall_port is the common path. A managed FirewallServices state can replace its
 * elevated runner and its list of local networks. relay_allow_firewall calls it with the
 * terminals' rule name and the default reach, anywhere.
 */
#include "relay/firewall.h"

#include "platform/elevation.h"
#include "util/powershell.h"

namespace tarvo::relay {

std::string firewall_script(std::string_view name, std::uint16_t port, Reach reach) {
  std::string n(name);
  std::string remote = reach == Reach::local_network ? " remoteip=localsubnet" : "";
  // Inside the single-quoted cmd argument, "&" runs the add after the delete whatever the delete's
  // result, so a first run with no rule of that name still adds one.
  return "$ErrorActionPreference = 'Stop'; Start-Process -FilePath cmd.exe -Verb RunAs -Wait -WindowStyle Hidden "
         "-ArgumentList '/c netsh advfirewall firewall delete rule name=\"" +
         n + "\" & netsh advfirewall firewall add rule name=\"" + n +
         "\" dir=in action=allow protocol=TCP localport=" + std::to_string(port) + remote + " profile=any'";
}

std::vector<std::string> firewall_powershell_command(std::string_view name, std::uint16_t port, Reach reach) {
  return {"powershell.exe", "-NoProfile", "-NonInteractive", "-EncodedCommand",
          encode_powershell(firewall_script(name, port, reach))};
}

Result<void> allow_firewall_port(Application& app, std::string_view name, std::uint16_t port, Reach reach) {
  // Null when no FirewallServices state is managed; every use below checks the pointer first.
  const FirewallServices* services = app.has_state<FirewallServices>() ? &app.state<FirewallServices>() : nullptr;
  std::vector<std::string> sources;
  // Sources stay empty for Reach::anywhere; for the local network, a set local_networks member
  // replaces the PC's own networks.
  if (reach == Reach::local_network)
    sources = services && services->local_networks ? services->local_networks() : platform::local_ipv4_networks();
  // An empty run member falls back to platform::run_elevated, just as a missing state does.
  if (services && services->run) return platform::allow_inbound_tcp(name, port, services->run, sources);
  return platform::allow_inbound_tcp(name, port, platform::run_elevated, sources);
}

}  // namespace tarvo::relay

namespace tarvo {

bridge::CommandResult relay_allow_firewall(bridge::Args& args) {
  TRY(port, args.u16("port"));
  TRY_VOID(relay::allow_firewall_port(args.app(), relay::kRelayRuleName, port));
  // Success answers JSON null; a failure from allow_firewall_port is returned by TRY_VOID before
  // this line.
  return json(nullptr);
}

}  // namespace tarvo
