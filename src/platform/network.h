// The PC's network as the diagnostics see and mend it: ping, the adapters,
// the panel vendor's processes, the data folder's disk, the terminal relay's
// firewall rule, and the elevated changes of the network configuration.
//
// On Linux ping is iputils' ping, adapters come from the kernel's interface,
// address and route tables (through iproute2 and sysfs), processes from
// /proc, and the changes are iproute2 commands run in one elevated shell per
// fix. On Windows ping is ICMP.DLL's echo, adapters come from the IP helper
// API, processes from a Toolhelp snapshot, and the changes are PowerShell
// scripts run elevated. Either way the values the page sends reach the
// script only as data (positional parameters, or Base64 texts the script
// decodes), never inside the script text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo::platform {

// ---- checks (not elevated) ----

// One ping probe to `ip` with a 1.5 s wait for the reply, and its output
// (standard output and standard error together), which holds "TTL=" (any
// letter case) when a reply came: iputils' "... ttl=64 time=0.4 ms", or on
// Windows "Reply from 10.0.0.5: bytes=32 time=1ms TTL=64". Fails only when
// the probe can't be made at all; on Windows also for an address that is not
// IPv4 (ping.exe's IPv6 replies carry no TTL either).
Result<std::string> ping_once(const std::string& ip);

// One object per network interface, keys in this order: name, description,
// status ("Up", "Disconnected" or "Disabled"), speed ("1 Gbps", "100 Mbps",
// empty when unknown), hardware, wireless, usb, automatic, gateway, ipv4
// (list of {address, prefix, dhcp}). On Linux an address counts as DHCP when
// the kernel holds it with a lease lifetime (not permanent); an interface is
// automatic when one of its addresses is, or when a DHCP client (dhclient,
// dhcpcd, udhcpc) runs for it; the gateway is the next hop of its default
// route with the lowest metric. On Windows automatic is the adapter's DHCP
// setting, an address is DHCP when DHCP gave it, and the gateway is the
// adapter's first IPv4 gateway. Empty list when the tables can't be read.
json network_adapters();

// Running processes whose name or executable path matches `pattern` (a
// case-insensitive regular expression): [{pid, name}], in process-id order.
json matching_processes(const std::string& pattern);

// Kills (SIGKILL; TerminateProcess on Windows) every process that
// matching_processes would list, except `keep` and this process itself.
// Failures to kill are ignored.
void kill_matching_processes(const std::string& pattern, ProcessId keep);

// {drive, free, total} of the file system that holds `folder` (or its nearest
// existing parent): drive is that file system's mount point (on Windows its
// volume without the closing backslash, "C:"), free the bytes available to
// this user, total its size. Null when nothing can be found.
json disk_usage(const std::filesystem::path& folder);

// {rule, ports}: whether an inbound allow rule named `rule_name` exists in the
// firewall, and the local ports of those rules as texts.
json firewall_rule(const std::string& rule_name);

// ---- fixes ----
// Adapter names and addresses are validated by the caller. Each fix is one
// elevated script (a POSIX shell on Linux, PowerShell on Windows, there the
// fix scripts of util/powershell_text.h) whose failing step ends it with exit
// code 1; its outcome is judged by elevated_outcome. On Windows the DHCP
// client is the adapter's own DHCP setting.

// Takes the interface down and up again.
Result<void> restart_adapter(const std::string& adapter, const ElevatedRunner& run);
// Removes the interface's link-local (169.254.x.x) addresses and adds
// address/prefix beside the others.
Result<void> add_static_address(const std::string& adapter, const std::string& address, unsigned prefix,
                                const ElevatedRunner& run);
// Stops the interface's DHCP client and replaces its addresses and default
// routes by address/prefix with the default gateway it had. On a failure
// after the first change the DHCP client is started again.
Result<void> keep_address(const std::string& adapter, const std::string& address, unsigned prefix,
                          const ElevatedRunner& run);
// Removes the interface's IPv4 addresses and default routes and starts a DHCP
// client for it. Fails before any change when no DHCP client is installed.
Result<void> automatic_address(const std::string& adapter, const ElevatedRunner& run);
// Replaces every route to address/32 by one over the interface, metric 1.
Result<void> host_route(const std::string& adapter, const std::string& address, const ElevatedRunner& run);

// Opens the desktop's settings page for "dateandtime", "printers" or
// "network-status" without waiting for it. On Linux the settings
// applications are looked for in `dirs` (empty: PATH, then /usr/sbin and
// /sbin); it fails with "no settings application for {page} on this desktop"
// when none of them is installed. On Windows it opens "ms-settings:{page}"
// (`dirs` is not used) and fails with the system's text.
Result<void> open_settings_page(const std::string& page, const std::vector<std::filesystem::path>& dirs);

}  // namespace tarvo::platform
