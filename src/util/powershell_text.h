// The Windows texts of the network diagnostics and fixes: quoting and
// validation of the values that reach a script, the system-check script, the
// fix scripts, the elevated runner's outer script and the PowerShell command
// lines. Pure builders: nothing here touches the system.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarvo::diag {

// Processes of the panel vendor's PC software (PowerShell's -match: a
// case-insensitive regular expression).
inline constexpr const char* kVendorPattern = "zkaccess|zkbio|zktime|zkteco";
// The terminal relay's firewall rule.
inline constexpr const char* kTerminalRule = "Tarvo fingerprint terminals";

// `text` in debug form: between double quotes, with backslash escapes for
// quotes, backslashes and control characters ("\n", "\t", "\r", "\0", else
// "\u{1b}").
std::string debug_text(std::string_view text);

// A single-quoted PowerShell literal of `name`. PowerShell ends a
// single-quoted string at any of ' ‘ ’ ‚ ‛, so each of them is doubled.
// Fails with "invalid name: {debug form}" when the trimmed name is empty or
// the name holds a control character (U+0000-U+001F, U+007F-U+009F).
Result<std::string> ps_quote(std::string_view name);

struct Ipv4 {
  std::array<std::uint8_t, 4> octets{};
  std::uint32_t value() const;
  std::string text() const;
};

// Strict dotted IPv4 of the trimmed text: four decimal octets 0-255, no
// leading zeros, nothing else. Failure: "invalid address: {text as sent}".
Result<Ipv4> parse_ipv4(std::string_view text);

// An address the PC may give itself: parse_ipv4, then prefix 8-30, not in
// 127/8, not 0.0.0.0, not in 169.254/16, not multicast (224-239), host part
// neither all zeros nor all ones. Otherwise "invalid address: {ip}/{prefix}".
Result<Ipv4> parse_ipv4_arg(std::string_view address, unsigned prefix);

// A device address for a host route: parse_ipv4, then the address checks of
// parse_ipv4_arg (loopback, 0.0.0.0, link-local, multicast), as a /32:
// "invalid address: {ip}/32".
Result<Ipv4> parse_route_host(std::string_view host);

// The drive letter of the application data folder: a leading "\\?\" removed,
// then the first character when it is an ASCII letter followed by ":", else
// "C" (also for an empty path).
std::string drive_letter(std::string_view folder);

// ---- scripts ----

std::string system_check_script(std::string_view pattern, std::string_view drive, std::string_view rule);

// The fix scripts take the adapter already quoted (ps_quote) and the address
// already validated.
std::string restart_adapter_script(std::string_view adapter);
std::string static_ip_script(std::string_view adapter, const Ipv4& ip, unsigned prefix);
std::string keep_address_script(std::string_view adapter, const Ipv4& ip, unsigned prefix);
std::string auto_address_script(std::string_view adapter);
std::string route_script(const Ipv4& ip, std::string_view adapter);
// Stops the vendor's processes, never this program (`self`) nor the script's
// own PowerShell.
std::string close_zkaccess_script(std::string_view pattern, std::uint32_t self);

// The script the elevated PowerShell runs: errors stop it with a non-zero code.
std::string elevated_inner_script(std::string_view script);
// The hidden PowerShell that starts the elevated one and passes its exit code
// on (2 when Start-Process fails, as when the prompt is declined).
std::string elevated_outer_script(std::string_view script);

// A program and its arguments.
struct CommandLine {
  std::string program;
  std::vector<std::string> args;
};

// The hidden runner of the checks: powershell.exe -NoProfile -NonInteractive
// -ExecutionPolicy Bypass -EncodedCommand {script}.
CommandLine powershell_command(std::string_view script);
// The elevated runner: powershell.exe -NoProfile -NonInteractive
// -EncodedCommand {outer script of `script`}.
CommandLine elevated_powershell_command(std::string_view script);
// explorer ms-settings:{page}.
CommandLine settings_command(std::string_view page);

}  // namespace tarvo::diag
