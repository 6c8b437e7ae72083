/*
 * Turns the page's tagged JSON into a Fix through the kind table and carries it out one of two
 * ways: windows_fix_command builds the command line to start, and fix_task applies it through the
 * platform helpers with the given elevated runner. Both check each variant's values in the same
 * order, so a refused value gives the same first error whichever path is taken.
 */
#include "diag/fix.h"

#include "gate/driver.h"
#include "lib/bridge.h"
#include "platform/network.h"
#include "platform/system.h"

namespace tarvo::diag {
namespace {

using bridge::text_field;

Result<std::uint8_t> u8(const json& o, const char* key) { return bridge::unsigned_field<std::uint8_t>(o, key, "u8"); }

// StaticIp and KeepAddress share this parser because both carry adapter, address and prefix.
template <class T>
Result<Fix> address_fix(const json& o) {
  TRY(adapter, text_field(o, "adapter"));
  TRY(address, text_field(o, "address"));
  TRY(prefix, u8(o, "prefix"));
  return Fix(T{std::move(adapter), std::move(address), prefix});
}

Result<Fix> restart(const json& o) {
  TRY(adapter, text_field(o, "adapter"));
  return Fix(RestartAdapter{std::move(adapter)});
}
Result<Fix> automatic(const json& o) {
  TRY(adapter, text_field(o, "adapter"));
  return Fix(AutoAddress{std::move(adapter)});
}
Result<Fix> route(const json& o) {
  TRY(adapter, text_field(o, "adapter"));
  TRY(host, text_field(o, "host"));
  return Fix(Route{std::move(adapter), std::move(host)});
}
// close_zkaccess carries no fields, so the object is not read.
Result<Fix> close_vendor(const json&) { return Fix(CloseZkaccess{}); }
Result<Fix> settings(const json& o) {
  TRY(page, text_field(o, "page"));
  return Fix(OpenSettings{std::move(page)});
}

// Each JSON kind name picks its parser; parse_tagged reads the tag and gives the bridge's error
// for a missing or unknown one.
constexpr bridge::Variant<Fix> kKinds[] = {{"restart_adapter", restart},
                                           {"static_ip", address_fix<StaticIp>},
                                           {"keep_address", address_fix<KeepAddress>},
                                           {"auto_address", automatic},
                                           {"route", route},
                                           {"close_zkaccess", close_vendor},
                                           {"open_settings", settings}};

CommandLine elevated(const std::string& script) { return elevated_powershell_command(script); }

}  // namespace

Result<Fix> parse_fix(const json& value) { return bridge::parse_tagged<Fix>(value, "Fix", kKinds); }

Result<void> check_settings_page(const std::string& page) {
  // Only these three pages are accepted; the comparison is exact, so a differently cased name is
  // refused.
  if (page == "dateandtime" || page == "printers" || page == "network-status") return {};
  return err("unknown page: " + page);
}

Result<CommandLine> windows_fix_command(const Fix& fix, std::uint32_t self) {
  using gate::Overload;
  return std::visit(Overload{
                        [&](const RestartAdapter& f) -> Result<CommandLine> {
                          TRY(a, ps_quote(f.adapter));
                          return elevated(restart_adapter_script(a));
                        },
                        [&](const StaticIp& f) -> Result<CommandLine> {
                          // StaticIp checks the address before the adapter, KeepAddress the
                          // adapter first, so an entry with both values bad reports a different
                          // first error for each.
                          TRY(ip, parse_ipv4_arg(f.address, f.prefix));
                          TRY(a, ps_quote(f.adapter));
                          return elevated(static_ip_script(a, ip, f.prefix));
                        },
                        [&](const KeepAddress& f) -> Result<CommandLine> {
                          TRY(a, ps_quote(f.adapter));
                          TRY(ip, parse_ipv4_arg(f.address, f.prefix));
                          return elevated(keep_address_script(a, ip, f.prefix));
                        },
                        [&](const AutoAddress& f) -> Result<CommandLine> {
                          TRY(a, ps_quote(f.adapter));
                          return elevated(auto_address_script(a));
                        },
                        [&](const Route& f) -> Result<CommandLine> {
                          // A route checks its host before the adapter, here and in fix_task.
                          TRY(ip, parse_route_host(f.host));
                          TRY(a, ps_quote(f.adapter));
                          return elevated(route_script(ip, a));
                        },
                        [&](const CloseZkaccess&) -> Result<CommandLine> {
                          // Runs without elevation; `self` is passed so this program's own process
                          // is spared.
                          return powershell_command(close_zkaccess_script(kVendorPattern, self));
                        },
                        [&](const OpenSettings& f) -> Result<CommandLine> {
                          TRY_VOID(check_settings_page(f.page));
                          return settings_command(f.page);
                        },
                    },
                    fix);
}

Result<void> fix_task(const Fix& fix, const FixServices& services) {
  using gate::Overload;
  // Every elevated variant runs through this runner, so a test can swap it out.
  const auto& run = services.elevate;
  return std::visit(Overload{
                        [&](const RestartAdapter& f) -> Result<void> {
                          // ps_quote serves only as a check here: a name it refuses stops the fix,
                          // but the raw name is what the platform call receives.
                          TRY_VOID(ps_quote(f.adapter));
                          return platform::restart_adapter(f.adapter, run);
                        },
                        [&](const StaticIp& f) -> Result<void> {
                          TRY(ip, parse_ipv4_arg(f.address, f.prefix));
                          TRY_VOID(ps_quote(f.adapter));
                          return platform::add_static_address(f.adapter, ip.text(), f.prefix, run);
                        },
                        [&](const KeepAddress& f) -> Result<void> {
                          TRY_VOID(ps_quote(f.adapter));
                          TRY(ip, parse_ipv4_arg(f.address, f.prefix));
                          return platform::keep_address(f.adapter, ip.text(), f.prefix, run);
                        },
                        [&](const AutoAddress& f) -> Result<void> {
                          TRY_VOID(ps_quote(f.adapter));
                          return platform::automatic_address(f.adapter, run);
                        },
                        [&](const Route& f) -> Result<void> {
                          TRY(ip, parse_route_host(f.host));
                          TRY_VOID(ps_quote(f.adapter));
                          return platform::host_route(f.adapter, ip.text(), run);
                        },
                        [&](const CloseZkaccess&) -> Result<void> {
                          // Nothing the kill reports is checked; this variant always answers
                          // success.
                          platform::kill_matching_processes(kVendorPattern, platform::current_process_id());
                          return {};
                        },
                        [&](const OpenSettings& f) -> Result<void> {
                          TRY_VOID(check_settings_page(f.page));
                          // The page name was checked above, so only a listed page reaches the
                          // platform call, which looks in program_dirs.
                          return platform::open_settings_page(f.page, services.program_dirs);
                        },
                    },
                    fix);
}

}  // namespace tarvo::diag
