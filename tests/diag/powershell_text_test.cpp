// The Windows texts: quoting, address checks and every script, read back
// from their -EncodedCommand form.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "diag/checks.h"
#include "diag/encoded_command.h"
#include "diag/fix.h"
#include "util/powershell.h"
#include "util/powershell_text.h"

namespace tarvo::diag {
namespace {

using testing::decode_powershell;

// The elevated command line decoded twice: the outer script, then the inner
// one it passes to the elevated PowerShell.
struct Elevated {
  // The outer text is the script decoded from the command's fourth argument.
  std::string outer;
  // The inner text stays empty when no inner -EncodedCommand argument is found in the outer
  // script.
  std::string inner;
};

// The expected shape is powershell.exe with exactly four arguments. args.at(3) throws instead of
// reading past the end when fewer are given.
Elevated read_elevated(const CommandLine& c) {
  EXPECT_EQ(c.program, "powershell.exe");
  EXPECT_EQ(c.args.size(), 4u);
  EXPECT_EQ(c.args[0], "-NoProfile");
  EXPECT_EQ(c.args[1], "-NonInteractive");
  EXPECT_EQ(c.args[2], "-EncodedCommand");
  Elevated e;
  e.outer = decode_powershell(c.args.at(3));
  std::smatch m;
  // The capture allows only base64 characters and '=', so it stops at the closing quote.
  std::regex inner_arg("'-EncodedCommand','([A-Za-z0-9+/=]*)'");
  if (std::regex_search(e.outer, m, inner_arg)) e.inner = decode_powershell(m[1]);
  return e;
}

// The name is wrapped in ASCII single quotes. The ASCII quote and the four Unicode single
// quotation marks are doubled, while double quotes, spaces and characters outside the BMP are left
// as they are; for example, Desk's LAN becomes 'Desk''s LAN'.
TEST(PsQuote, DoublesEveryCharacterThatEndsASingleQuotedString) {
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"Ethernet", "'Ethernet'"},
      {"Desk's LAN", "'Desk''s LAN'"},
      {" padded ", "' padded '"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"x'; Restart-Computer; '", "'x''; Restart-Computer; '''"},
      // U+2019, U+2018, U+201A and U+201B close a single-quoted string too.
      {"x\u2019; Restart-Computer; \u2019", "'x\u2019\u2019; Restart-Computer; \u2019\u2019'"},
      {"\u2018a\u201Ab\u201Bc", "'\u2018\u2018a\u201A\u201Ab\u201B\u201Bc'"},
      {"Caf\u00e9 \U0001F600", "'Caf\u00e9 \U0001F600'"},
  };
  for (const auto& c : cases) {
    auto q = ps_quote(c.name);
    ASSERT_TRUE(q.ok()) << c.name << ": " << q.error();
    EXPECT_EQ(*q, c.quoted) << c.name;
  }
}

TEST(PsQuote, RefusesEmptyNamesAndControlCharacters) {
  struct Case {
    std::string name;
    const char* error;
  } cases[] = {
      {"", "invalid name: \"\""},
      {"   ", "invalid name: \"   \""},
      {"\u3000", "invalid name: \"\u3000\""},
      {"a\nb", "invalid name: \"a\\nb\""},
      {"tab\there", "invalid name: \"tab\\there\""},
      {"cr\r", "invalid name: \"cr\\r\""},
      {std::string("nul\0x", 5), "invalid name: \"nul\\0x\""},
      {"esc\x1b", "invalid name: \"esc\\u{1b}\""},
      {"del\x7f", "invalid name: \"del\\u{7f}\""},
      {"c1\u0085", "invalid name: \"c1\\u{85}\""},
      {"q\"\\\n", "invalid name: \"q\\\"\\\\\\n\""},
  };
  for (const auto& c : cases) {
    auto q = ps_quote(c.name);
    ASSERT_FALSE(q.ok()) << c.name;
    EXPECT_EQ(q.error(), c.error);
  }
}

TEST(ParseIpv4Arg, AcceptsOnlyAddressesAPcMayTake) {
  struct Case {
    const char* address;
    unsigned prefix;
    const char* result;  // the address, or the error text
  } cases[] = {
      {"192.168.1.50", 24, "192.168.1.50"},
      {" 10.0.0.7\t", 8, "10.0.0.7"},
      {"192.168.1.1", 30, "192.168.1.1"},
      {"172.16.5.4", 12, "172.16.5.4"},
      {"192.168.1.50", 31, "invalid address: 192.168.1.50/31"},
      {"192.168.1.50", 32, "invalid address: 192.168.1.50/32"},
      {"10.1.2.3", 7, "invalid address: 10.1.2.3/7"},
      {"127.0.0.5", 24, "invalid address: 127.0.0.5/24"},
      {"169.254.3.4", 16, "invalid address: 169.254.3.4/16"},
      {"224.0.0.1", 24, "invalid address: 224.0.0.1/24"},
      {"239.255.255.250", 24, "invalid address: 239.255.255.250/24"},
      {"0.0.0.0", 24, "invalid address: 0.0.0.0/24"},
      {"192.168.1.0", 24, "invalid address: 192.168.1.0/24"},
      {"192.168.1.255", 24, "invalid address: 192.168.1.255/24"},
      {"192.168.1.3", 30, "invalid address: 192.168.1.3/30"},
      {"10.0.0.300", 24, "invalid address: 10.0.0.300"},
      {" 10.0.0.300 ", 24, "invalid address:  10.0.0.300 "},
      {"1.2.3", 24, "invalid address: 1.2.3"},
      {"1.2.3.4.5", 24, "invalid address: 1.2.3.4.5"},
      {"01.2.3.4", 24, "invalid address: 01.2.3.4"},
      {"1.2.3.4x", 24, "invalid address: 1.2.3.4x"},
      {"1..3.4", 24, "invalid address: 1..3.4"},
      {"", 24, "invalid address: "},
  };
  for (const auto& c : cases) {
    auto ip = parse_ipv4_arg(c.address, c.prefix);
    // A failed Result tests false, so each case compares either the address text or the error
    // text.
    EXPECT_EQ(ip ? ip->text() : ip.error(), c.result) << c.address << "/" << c.prefix;
  }
}

// Hosts are judged as /32 addresses: a syntax error shows the bare input, while a loopback, zero,
// link-local or multicast host shows "/32".
TEST(ParseRouteHost, RefusesWhatNoDeviceCanBe) {
  struct Case {
    const char* host;
    const char* result;
  } cases[] = {
      {"192.168.1.201", "192.168.1.201"},
      {" 10.0.0.5 ", "10.0.0.5"},
      {"10.0.0.300", "invalid address: 10.0.0.300"},
      {"127.0.0.1", "invalid address: 127.0.0.1/32"},
      {"0.0.0.0", "invalid address: 0.0.0.0/32"},
      {"169.254.10.20", "invalid address: 169.254.10.20/32"},
      {"224.0.0.251", "invalid address: 224.0.0.251/32"},
  };
  for (const auto& c : cases) {
    auto ip = parse_route_host(c.host);
    EXPECT_EQ(ip ? ip->text() : ip.error(), c.result) << c.host;
  }
}

TEST(DriveLetter, TakesTheFoldersLetterOrC) {
  struct Case {
    const char* folder;
    const char* letter;
  } cases[] = {
      {"C:\\Users\\desk\\AppData\\Roaming\\app.tarvo.desk", "C"},
      {"D:\\Tarvo", "D"},
      {"e:\\data", "e"},
      {"\\\\?\\D:\\Tarvo", "D"},
      {"\\\\server\\share\\Tarvo", "C"},
      {"\\\\?\\UNC\\server\\share", "C"},
      {"1:\\x", "C"},
      {"", "C"},
  };
  for (const auto& c : cases) EXPECT_EQ(drive_letter(c.folder), c.letter) << c.folder;
}

// The expected system-check script for drive D. It gathers adapters, matching vendor processes,
// free and total space on D, and the ports of enabled firewall rules with the given name, and
// prints them as one compressed JSON object; depth 6 keeps the nested ipv4 lists.
const char* const kSystemCheckD = R"ps($ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$adapters = @(Get-NetAdapter | ForEach-Object {
  $a = $_
  $if = Get-NetIPInterface -InterfaceIndex $a.ifIndex -AddressFamily IPv4
  $route = Get-NetRoute -InterfaceIndex $a.ifIndex -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' | Sort-Object RouteMetric | Select-Object -First 1
  [ordered]@{
    name = $a.Name
    description = $a.InterfaceDescription
    status = [string]$a.Status
    speed = [string]$a.LinkSpeed
    hardware = [bool]$a.HardwareInterface
    wireless = ([string]$a.PhysicalMediaType -match '802\.11|Wireless') -or ($a.InterfaceDescription -match 'Wi-?Fi|Wireless|WLAN|802\.11')
    usb = $a.InterfaceDescription -match 'USB'
    automatic = [string]$if.Dhcp -eq 'Enabled'
    gateway = if ($route) { [string]$route.NextHop } else { '' }
    ipv4 = @(Get-NetIPAddress -InterfaceIndex $a.ifIndex -AddressFamily IPv4 | ForEach-Object {
      [ordered]@{ address = $_.IPAddress; prefix = [int]$_.PrefixLength; dhcp = [string]$_.PrefixOrigin -eq 'Dhcp' }
    })
  }
})
$zk = @(Get-Process | Where-Object { $_.Name -match 'zkaccess|zkbio|zktime|zkteco' -or ($_.Path -and $_.Path -match 'zkaccess|zkbio|zktime|zkteco') } | ForEach-Object { [ordered]@{ pid = $_.Id; name = $_.Name } })
$drive = Get-PSDrive -Name 'D' -PSProvider FileSystem
$disk = if ($drive) { [ordered]@{ drive = 'D:'; free = [int64]$drive.Free; total = [int64]$drive.Free + [int64]$drive.Used } } else { $null }
$rules = @(Get-NetFirewallRule -DisplayName 'Tarvo fingerprint terminals' | Where-Object { [string]$_.Enabled -eq 'True' })
$ports = @($rules | ForEach-Object { [string]($_ | Get-NetFirewallPortFilter).LocalPort })
$firewall = [ordered]@{ rule = $rules.Count -gt 0; ports = $ports }
[ordered]@{ adapters = $adapters; zk = $zk; disk = $disk; firewall = $firewall } | ConvertTo-Json -Depth 6 -Compress)ps";

TEST(SystemCheckScript, DecodesToTheScript) {
  auto command = powershell_command(system_check_script(kVendorPattern, drive_letter("D:\\Tarvo"), kTerminalRule));
  EXPECT_EQ(command.program, "powershell.exe");
  // Unlike the elevated form, this command also carries -ExecutionPolicy Bypass, which makes six
  // arguments, with the encoded script last.
  ASSERT_EQ(command.args.size(), 6u);
  EXPECT_EQ(
      (std::vector<std::string>(command.args.begin(), command.args.end() - 1)),
      (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand"}));
  EXPECT_EQ(decode_powershell(command.args[5]), kSystemCheckD);
}

// The script reads the lowest-metric gateway and the DNS servers before changing anything; if
// there are no DNS servers it falls back to the gateway. On any error inside try, it turns DHCP
// back on, resets DNS and rethrows, so the script still fails.
const char* const kKeepAddress = R"ps($ErrorActionPreference = 'Stop'; $n = 'Desk''s LAN'
$gw = [string](Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -ErrorAction SilentlyContinue | Sort-Object RouteMetric | Select-Object -First 1).NextHop
$dns = @(Get-DnsClientServerAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | ForEach-Object { $_.ServerAddresses } | Where-Object { $_ })
if ($dns.Count -eq 0 -and $gw) { $dns = @($gw) }
try {
  Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Disabled
  Get-NetIPAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | Remove-NetIPAddress -Confirm:$false -ErrorAction SilentlyContinue
  Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -ErrorAction SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue
  if ($gw -and $gw -ne '0.0.0.0') { New-NetIPAddress -InterfaceAlias $n -IPAddress '192.168.1.64' -PrefixLength 24 -DefaultGateway $gw | Out-Null } else { New-NetIPAddress -InterfaceAlias $n -IPAddress '192.168.1.64' -PrefixLength 24 | Out-Null }
  if ($dns.Count -gt 0) { Set-DnsClientServerAddress -InterfaceAlias $n -ServerAddresses $dns }
} catch {
  Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Enabled -ErrorAction SilentlyContinue
  Set-DnsClientServerAddress -InterfaceAlias $n -ResetServerAddresses -ErrorAction SilentlyContinue
  throw
})ps";

// Unlike keep_address, this script has no try/catch: any error stops it under the 'Stop'
// preference.
const char* const kAutoAddress = R"ps($ErrorActionPreference = 'Stop'; $n = 'Desk''s LAN'
Get-NetIPAddress -InterfaceAlias $n -AddressFamily IPv4 -ErrorAction SilentlyContinue | Remove-NetIPAddress -Confirm:$false -ErrorAction SilentlyContinue
Get-NetRoute -InterfaceAlias $n -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -ErrorAction SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue
Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Enabled
Set-DnsClientServerAddress -InterfaceAlias $n -ResetServerAddresses)ps";

// Each fix is parsed from JSON and rendered with pid 4242. The outer script runs the inner one
// through Start-Process -Verb RunAs, waits for it, and exits with its exit code, or exits 2 if
// Start-Process itself throws.
TEST(WindowsFixCommand, EveryElevatedFixDecodesToItsScript) {
  struct Case {
    json fix;
    std::string inner;
  } cases[] = {
      {{{"kind", "restart_adapter"}, {"adapter", "Desk's LAN"}},
       "$ErrorActionPreference = 'Stop'; Restart-NetAdapter -Name 'Desk''s LAN' -Confirm:$false"},
      {{{"kind", "static_ip"}, {"adapter", "Desk's LAN"}, {"address", " 192.168.1.64 "}, {"prefix", 24}},
       "$ErrorActionPreference = 'Stop'; Get-NetIPAddress -InterfaceAlias 'Desk''s LAN' -AddressFamily IPv4 "
       "-ErrorAction SilentlyContinue | Where-Object { $_.IPAddress -like '169.254.*' } | Remove-NetIPAddress "
       "-Confirm:$false -ErrorAction SilentlyContinue; New-NetIPAddress -InterfaceAlias 'Desk''s LAN' -IPAddress "
       "'192.168.1.64' -PrefixLength 24 | Out-Null"},
      {{{"kind", "keep_address"}, {"adapter", "Desk's LAN"}, {"address", "192.168.1.64"}, {"prefix", 24}},
       kKeepAddress},
      {{{"kind", "auto_address"}, {"adapter", "Desk's LAN"}}, kAutoAddress},
      {{{"kind", "route"}, {"adapter", "Desk's LAN"}, {"host", "192.168.1.201"}},
       "$ErrorActionPreference = 'Stop'; Get-NetRoute -DestinationPrefix '192.168.1.201/32' -ErrorAction "
       "SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction SilentlyContinue; New-NetRoute "
       "-DestinationPrefix '192.168.1.201/32' -InterfaceAlias 'Desk''s LAN' -RouteMetric 1 | Out-Null"},
  };
  for (const auto& c : cases) {
    auto fix = parse_fix(c.fix);
    ASSERT_TRUE(fix.ok()) << fix.error();
    auto command = windows_fix_command(*fix, 4242);
    ASSERT_TRUE(command.ok()) << command.error();
    auto e = read_elevated(*command);
    EXPECT_EQ(e.inner, c.inner) << c.fix.dump();
    EXPECT_EQ(e.outer,
              "try { $p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
              "-ArgumentList '-NoProfile','-NonInteractive','-EncodedCommand','" +
                  encode_powershell(c.inner) + "' } catch { exit 2 }; exit $p.ExitCode");
  }
}

TEST(WindowsFixCommand, CloseZkaccessSparesThisProgramAndRunsHidden) {
  // The close step is not elevated: it runs with Bypass and spares both the given pid (4242) and
  // the PowerShell process's own $PID.
  auto command = windows_fix_command(CloseZkaccess{}, 4242);
  ASSERT_TRUE(command.ok());
  EXPECT_EQ(command->program, "powershell.exe");
  ASSERT_EQ(command->args.size(), 6u);
  EXPECT_EQ(command->args[3], "Bypass");
  EXPECT_EQ(decode_powershell(command->args[5]),
            "Get-Process | Where-Object { $_.Id -ne 4242 -and $_.Id -ne $PID -and ($_.Name -match "
            "'zkaccess|zkbio|zktime|zkteco' -or ($_.Path -and $_.Path -match 'zkaccess|zkbio|zktime|zkteco')) } | "
            "Stop-Process -Force");
}

TEST(WindowsFixCommand, SettingsPagesAndRefusals) {
  // A settings page opens as an ms-settings: URI passed to explorer.
  auto page = windows_fix_command(OpenSettings{"network-status"}, 1);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->program, "explorer");
  EXPECT_EQ(page->args, std::vector<std::string>{"ms-settings:network-status"});

  struct Case {
    Fix fix;
    const char* error;
  } cases[] = {
      {OpenSettings{"Printers"}, "unknown page: Printers"},
      {StaticIp{"LAN", "127.0.0.5", 24}, "invalid address: 127.0.0.5/24"},
      // static_ip checks the address first, keep_address the name first.
      {StaticIp{"", "10.0.0.300", 24}, "invalid address: 10.0.0.300"},
      {KeepAddress{"", "10.0.0.300", 24}, "invalid name: \"\""},
      {Route{"LAN", "10.0.0.300"}, "invalid address: 10.0.0.300"},
      {Route{"LAN", "127.0.0.1"}, "invalid address: 127.0.0.1/32"},
      {Route{"a\tb", "10.0.0.5"}, "invalid name: \"a\\tb\""},
  };
  for (const auto& c : cases) {
    auto command = windows_fix_command(c.fix, 1);
    ASSERT_FALSE(command.ok()) << c.error;
    EXPECT_EQ(command.error(), c.error);
  }
}

// The encoding round-trips for each padding length (UTF-16 code units ≡ 0, 2
// and 1 modulo 3 give no "=", "=" and "=="), and for a character outside the
// Basic Multilingual Plane (a surrogate pair).
TEST(EncodedCommand, RoundTripsEveryPaddingLengthAndNonBmpCharacters) {
  const std::string base = "Restart-NetAdapter -Name '";
  const std::string tail = "' -Confirm:$false";
  std::set<std::size_t> paddings;
  // "A", "AB" and "ABC" change the UTF-16 length one unit at a time, and the emoji adds a two-unit
  // surrogate pair, so all three padding lengths come up.
  for (const char* name : {"A", "AB", "ABC", "LAN \U0001F600", "LAN \U0001F600x", "\U0001F600\U0001F600"}) {
    auto quoted = ps_quote(name);
    ASSERT_TRUE(quoted.ok());
    auto script = restart_adapter_script(*quoted);
    auto encoded = encode_powershell(script);
    EXPECT_EQ(decode_powershell(encoded), script);
    // This is one more than the number of '=' signs. For example, "QQ==" has size 4 and its last
    // non-'=' at index 1, which gives 3; the set {1, 2, 3} therefore means zero, one and two '='
    // were all seen.
    paddings.insert(encoded.size() - encoded.find_last_not_of('='));
    // The elevated form carries it twice encoded and still reads back.
    EXPECT_EQ(read_elevated(elevated_powershell_command(script)).inner, elevated_inner_script(script));
  }
  EXPECT_EQ(paddings, (std::set<std::size_t>{1, 2, 3}));
}

TEST(SystemOutput, TrimsTheByteOrderMarkAndKeepsKeyOrder) {
  // Leading EF BB BF and a trailing CRLF are stripped before parsing.
  auto value = parse_system_output(
      "\xEF\xBB\xBF{\"adapters\":[],\"zk\":[{\"pid\":4,\"name\":\"ZKAccess3.5\"}],\"disk\":null,"
      "\"firewall\":{\"rule\":true,\"ports\":[\"5005\"]}}\r\n");
  ASSERT_TRUE(value.ok()) << value.error();
  // The keys stay in input order (adapters, zk, disk, firewall) rather than being sorted, which
  // would put zk last.
  EXPECT_EQ(value->dump(),
            "{\"adapters\":[],\"zk\":[{\"pid\":4,\"name\":\"ZKAccess3.5\"}],\"disk\":null,"
            "\"firewall\":{\"rule\":true,\"ports\":[\"5005\"]}}");
}

TEST(SystemOutput, ReportsTheReaderErrorAndTheFirst300Characters) {
  // Input with only whitespace still fails, with the reader's parse error and nothing after the ":
  // ".
  auto empty = parse_system_output("  \n");
  ASSERT_FALSE(empty.ok());
  EXPECT_TRUE(empty.error().ends_with(": ")) << empty.error();
  EXPECT_NE(empty.error().find("parse error"), std::string::npos);

  // Of the 357 characters only the first 300 are quoted: the 17-character prefix and 283 x's.
  std::string junk = "Get-NetAdapter : " + std::string(290, 'x') + std::string(50, 'y');
  auto bad = parse_system_output(junk);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().ends_with(": " + junk.substr(0, 300))) << bad.error();

  std::string accents(400, 'a');
  // Each replace makes the string one byte longer, so even indices keep landing on the next
  // remaining 'a'. The result is 200 é followed by 200 a: 400 characters in 600 bytes.
  for (int i = 0; i < 400; i += 2) accents.replace(i, 1, "\u00e9");  // mixes 2-byte characters in
  auto counted = parse_system_output(accents);
  ASSERT_FALSE(counted.ok());
  auto tail = counted.error().substr(counted.error().rfind(": ") + 2);
  std::size_t chars = 0;
  // Bytes other than 10xxxxxx start a character, so this counts characters. The 300-character tail
  // (200 é and 100 a) is 500 bytes, so cutting at 300 bytes would fail this check.
  for (unsigned char c : tail) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 300u);
}

}  // namespace
}  // namespace tarvo::diag
