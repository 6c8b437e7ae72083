/*
 * Builds the PowerShell texts for the network checks and fixes, and the command lines that run
 * them, without running anything. parse_ipv4 reads an address strictly, and parse_ipv4_arg and
 * parse_route_host add the usable_address checks on top of it. The fix scripts splice in an
 * adapter name already made a literal by ps_quote and an address from these parsers. A script runs
 * hidden through powershell_command, or through elevated_powershell_command, which wraps it in
 * elevated_outer_script; that outer script starts a second, RunAs PowerShell on the encoded
 * elevated_inner_script.
 */
#include "util/powershell_text.h"

#include <cstdio>

#include "util/powershell.h"
#include "util/text.h"
#include "util/utf8.h"

namespace tarvo::diag {
namespace {

// Matches the ASCII apostrophe and U+2018 to U+201B, the four typographic single quotes that
// ps_quote doubles.
bool is_single_quote(char32_t c) { return c == U'\'' || (c >= 0x2018 && c <= 0x201B); }

Error bad_pair(const Ipv4& ip, unsigned prefix) {
  return err("invalid address: " + ip.text() + "/" + std::to_string(prefix));
}

// The checks every address the program writes into a network setting passes.
bool usable_address(const Ipv4& ip) {
  const auto& o = ip.octets;
  return o[0] != 127 && ip.value() != 0 && !(o[0] == 169 && o[1] == 254) && !(o[0] >= 224 && o[0] <= 239);
}

// Joins the parts with a newline between them, with no newline at the end.
std::string lines(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\n';
    out += p;
  }
  return out;
}

}  // namespace

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_code_point(text, i);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_control(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

Result<std::string> ps_quote(std::string_view name) {
  bool control = any_code_point(name, [](char32_t c) { return is_control(c); });
  // trim removes Unicode white space, so a name made only of no-break spaces is refused as empty.
  if (trim(name).empty() || control) return err("invalid name: " + debug_text(name));
  std::string out = "'";
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = next_code_point(name, i);
    append_utf8(out, c);
    // Inside a single-quoted PowerShell literal, a doubled quote character reads as one literal
    // character, so each one is written twice: O'Neil becomes 'O''Neil'.
    if (is_single_quote(c)) append_utf8(out, c);
  }
  return out + "'";
}

std::uint32_t Ipv4::value() const {
  return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) | (std::uint32_t{octets[2]} << 8) |
         octets[3];
}

std::string Ipv4::text() const {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
         std::to_string(octets[3]);
}

Result<Ipv4> parse_ipv4(std::string_view sent) {
  auto bad = [&] { return err("invalid address: " + std::string(sent)); };
  std::string_view s = trim(sent);
  Ipv4 ip;
  std::size_t pos = 0;
  // Reads four dot-separated octets of at most three digits each. For "1234.1.1.1" the loop stops
  // after "123", and the '4' then fails the dot check.
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (pos >= s.size() || s[pos] != '.') return bad();
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) value = value * 10 + (s[pos++] - '0');
    std::size_t digits = pos - start;
    // Refuses an empty octet, a value such as 256, and a leading zero such as "01"; a lone "0" is
    // accepted.
    if (digits == 0 || value > 255 || (digits > 1 && s[start] == '0')) return bad();
    ip.octets[k] = static_cast<std::uint8_t>(value);
  }
  if (pos != s.size()) return bad();
  return ip;
}

Result<Ipv4> parse_ipv4_arg(std::string_view address, unsigned prefix) {
  TRY(ip, parse_ipv4(address));
  // Keeping the prefix between 8 and 30 keeps the shift below 32 and leaves at least two host
  // bits, so some address is neither the network nor the broadcast.
  if (prefix < 8 || prefix > 30 || !usable_address(ip)) return bad_pair(ip, prefix);
  std::uint32_t host_mask = (std::uint32_t{1} << (32 - prefix)) - 1;
  std::uint32_t host = ip.value() & host_mask;
  if (host == 0 || host == host_mask) return bad_pair(ip, prefix);
  return ip;
}

Result<Ipv4> parse_route_host(std::string_view host) {
  TRY(ip, parse_ipv4(host));
  // A host route has no subnet, so the error shows the address as a /32.
  if (!usable_address(ip)) return bad_pair(ip, 32);
  return ip;
}

std::string drive_letter(std::string_view folder) {
  // The long-path form "\\?\D:\data" reads as "D:\data", which gives "D".
  if (folder.substr(0, 4) == "\\\\?\\") folder.remove_prefix(4);
  if (folder.size() >= 2 && folder[1] == ':' &&
      ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')))
    return std::string(1, folder[0]);
  return "C";
}

// ---- scripts ----

std::string system_check_script(std::string_view pattern, std::string_view drive, std::string_view rule) {
  // The script collects the adapters with their IPv4 settings, the processes matching `pattern`,
  // the free and total bytes of drive `drive`, and the enabled firewall rules named `rule` with
  // their ports. It prints all of this as one compressed JSON object, nested at most six levels
  // deep. The three values are placed inside single quotes exactly as given.
  const std::string p(pattern), d(drive), r(rule);
  return lines({
      "$ErrorActionPreference = 'SilentlyContinue'",
      "[Console]::OutputEncoding = [Text.Encoding]::UTF8",
      "$adapters = @(Get-NetAdapter | ForEach-Object {",
      "  $a = $_",
      "  $if = Get-NetIPInterface -InterfaceIndex $a.ifIndex -AddressFamily IPv4",
      "  $route = Get-NetRoute -InterfaceIndex $a.ifIndex -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' | "
      "Sort-Object RouteMetric | Select-Object -First 1",
      "  [ordered]@{",
      "    name = $a.Name",
      "    description = $a.InterfaceDescription",
      "    status = [string]$a.Status",
      "    speed = [string]$a.LinkSpeed",
      "    hardware = [bool]$a.HardwareInterface",
      "    wireless = ([string]$a.PhysicalMediaType -match '802\\.11|Wireless') -or "
      "($a.InterfaceDescription -match 'Wi-?Fi|Wireless|WLAN|802\\.11')",
      "    usb = $a.InterfaceDescription -match 'USB'",
      "    automatic = [string]$if.Dhcp -eq 'Enabled'",
      "    gateway = if ($route) { [string]$route.NextHop } else { '' }",
      "    ipv4 = @(Get-NetIPAddress -InterfaceIndex $a.ifIndex -AddressFamily IPv4 | ForEach-Object {",
      "      [ordered]@{ address = $_.IPAddress; prefix = [int]$_.PrefixLength; dhcp = [string]$_.PrefixOrigin -eq "
      "'Dhcp' }",
      "    })",
      "  }",
      "})",
      "$zk = @(Get-Process | Where-Object { $_.Name -match '" + p + "' -or ($_.Path -and $_.Path -match '" + p +
          "') } | ForEach-Object { [ordered]@{ pid = $_.Id; name = $_.Name } })",
      "$drive = Get-PSDrive -Name '" + d + "' -PSProvider FileSystem",
      "$disk = if ($drive) { [ordered]@{ drive = '" + d +
          ":'; free = [int64]$drive.Free; total = [int64]$drive.Free + [int64]$drive.Used } } else { $null }",
      "$rules = @(Get-NetFirewallRule -DisplayName '" + r + "' | Where-Object { [string]$_.Enabled -eq 'True' })",
      "$ports = @($rules | ForEach-Object { [string]($_ | Get-NetFirewallPortFilter).LocalPort })",
      "$firewall = [ordered]@{ rule = $rules.Count -gt 0; ports = $ports }",
      "[ordered]@{ adapters = $adapters; zk = $zk; disk = $disk; firewall = $firewall } | "
      "ConvertTo-Json -Depth 6 -Compress",
  });
}

std::string restart_adapter_script(std::string_view adapter) {
  // `adapter` is already a quoted literal, which is why it is appended without quotes of its own.
  return "Restart-NetAdapter -Name " + std::string(adapter) + " -Confirm:$false";
}

std::string static_ip_script(std::string_view adapter, const Ipv4& ip, unsigned prefix) {
  const std::string a(adapter);
  // Removes any link-local 169.254 address the adapter gave itself, then adds the requested
  // address.
  return "Get-NetIPAddress -InterfaceAlias " + a +
         " -AddressFamily IPv4 -ErrorAction SilentlyContinue | Where-Object { $_.IPAddress -like '169.254.*' } | "
         "Remove-NetIPAddress -Confirm:$false -ErrorAction SilentlyContinue; New-NetIPAddress -InterfaceAlias " +
         a + " -IPAddress '" + ip.text() + "' -PrefixLength " + std::to_string(prefix) + " | Out-Null";
}

std::string keep_address_script(std::string_view adapter, const Ipv4& ip, unsigned prefix) {
  const std::string new_address =
      "New-NetIPAddress -InterfaceAlias $n -IPAddress '" + ip.text() + "' -PrefixLength " + std::to_string(prefix);
  // The gateway and DNS servers are read before anything is removed, because clearing the
  // addresses and the default route loses them. The gateway also stands in as DNS server when none
  // is set. Under elevated_inner_script's 'Stop' preference a failing cmdlet reaches the catch,
  // which turns DHCP and automatic DNS back on and then rethrows.
  return lines({
      "$n = " + std::string(adapter),
      "$gw = [string](Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' "
      "-ErrorAction SilentlyContinue | Sort-Object RouteMetric | Select-Object -First 1).NextHop",
      "$dns = @(Get-DnsClientServerAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | "
      "ForEach-Object { $_.ServerAddresses } | Where-Object { $_ })",
      "if ($dns.Count -eq 0 -and $gw) { $dns = @($gw) }",
      "try {",
      "  Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Disabled",
      "  Get-NetIPAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | "
      "Remove-NetIPAddress -Confirm:$false -ErrorAction SilentlyContinue",
      "  Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -ErrorAction "
      "SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue",
      "  if ($gw -and $gw -ne '0.0.0.0') { " + new_address + " -DefaultGateway $gw | Out-Null } else { " + new_address +
          " | Out-Null }",
      "  if ($dns.Count -gt 0) { Set-DnsClientServerAddress -InterfaceAlias $n -ServerAddresses $dns }",
      "} catch {",
      "  Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Enabled -ErrorAction SilentlyContinue",
      "  Set-DnsClientServerAddress -InterfaceAlias $n -ResetServerAddresses -ErrorAction SilentlyContinue",
      "  throw",
      "}",
  });
}

std::string auto_address_script(std::string_view adapter) {
  // Clears the static addresses and default routes before turning DHCP and automatic DNS back on.
  return lines({
      "$n = " + std::string(adapter),
      "Get-NetIPAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | "
      "Remove-NetIPAddress -Confirm:$false -ErrorAction SilentlyContinue",
      "Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -ErrorAction "
      "SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue",
      "Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Enabled",
      "Set-DnsClientServerAddress -InterfaceAlias $n -ResetServerAddresses",
  });
}

std::string route_script(const Ipv4& ip, std::string_view adapter) {
  const std::string dest = ip.text() + "/32";
  // Any existing host route to the device is removed first, on whichever interface it is. The new
  // one goes through `adapter` with metric 1.
  return "Get-NetRoute -DestinationPrefix '" + dest +
         "' -ErrorAction SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue; "
         "New-NetRoute -DestinationPrefix '" +
         dest + "' -InterfaceAlias " + std::string(adapter) + " -RouteMetric 1 | Out-Null";
}

std::string close_zkaccess_script(std::string_view pattern, std::uint32_t self) {
  const std::string p(pattern);
  // $PID excludes the PowerShell process running this script, and `self` excludes the calling
  // program, even when their names match the pattern.
  return "Get-Process | Where-Object { $_.Id -ne " + std::to_string(self) +
         " -and $_.Id -ne $PID -and ($_.Name -match '" + p + "' -or ($_.Path -and $_.Path -match '" + p +
         "')) } | Stop-Process -Force";
}

std::string elevated_inner_script(std::string_view script) {
  // 'Stop' turns each cmdlet error into a terminating error, so a failing step ends the elevated
  // PowerShell with a non-zero exit code.
  return "$ErrorActionPreference = 'Stop'; " + std::string(script);
}

std::string elevated_outer_script(std::string_view script) {
  // The inner script travels as Base64 text, which has no quote character, so it can sit in the
  // single-quoted argument without escaping. -Wait with -PassThru lets the outer script exit with
  // the elevated process's own code.
  return "try { $p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
         "-ArgumentList '-NoProfile','-NonInteractive','-EncodedCommand','" +
         encode_powershell(elevated_inner_script(script)) + "' } catch { exit 2 }; exit $p.ExitCode";
}

CommandLine powershell_command(std::string_view script) {
  // -ExecutionPolicy Bypass keeps a local policy from stopping the encoded script.
  return {
      "powershell.exe",
      {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", encode_powershell(script)}};
}

CommandLine elevated_powershell_command(std::string_view script) {
  return {"powershell.exe",
          {"-NoProfile", "-NonInteractive", "-EncodedCommand", encode_powershell(elevated_outer_script(script))}};
}

// Opens a Windows Settings page through its ms-settings: URI.
CommandLine settings_command(std::string_view page) { return {"explorer", {"ms-settings:" + std::string(page)}}; }

}  // namespace tarvo::diag
