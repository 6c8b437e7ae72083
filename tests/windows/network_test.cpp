// The Windows network platform: adapters, ping, disk, processes, and the
// fixes and firewall rule as elevated PowerShell with the page's values as
// data (checked through a stand-in runner; nothing is changed).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/firewall.h"
#include "platform/network.h"
#include "platform/windows/wide_text.h"

namespace tarvo::platform {
namespace {

// Decodes standard Base64 by collecting 6 bits per character and emitting a byte whenever 8 or
// more are pending, stopping at the first padding '='. For "QQ==", the first Q (index 16) leaves 6
// bits. The second makes bits 1040 with count 12, so count drops to 4 and (1040 >> 4) & 0xFF gives
// 65, the byte 'A'. Bits shifted off the top of the 32-bit word are never needed, since at most 14
// low bits are pending.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The script of a powershell.exe ... -EncodedCommand command line.
std::string script_of(const std::vector<std::string>& argv) {
  EXPECT_GE(argv.size(), 2u);
  EXPECT_EQ(argv.front(), "powershell.exe");
  EXPECT_EQ(argv[argv.size() - 2], "-EncodedCommand");
  // PowerShell's -EncodedCommand carries UTF-16LE text in Base64, so the decoded bytes are paired
  // low byte first into wide characters; the i + 1 bound drops a trailing odd byte.
  std::string bytes = base64_decode(argv.back());
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide += static_cast<wchar_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
  return win::from_wide_lossy(wide);
}

// The values a script decodes from its Base64 data lines ($name = ...).
std::vector<std::string> data_of(const std::string& script) {
  std::vector<std::string> values;
  // Captures only the Base64 text inside each FromBase64String('...') call, and the values come
  // back decoded in the order they appear in the script.
  std::regex data(R"(FromBase64String\('([A-Za-z0-9+/=]*)'\))");
  for (std::sregex_iterator it(script.begin(), script.end(), data), end; it != end; ++it)
    values.push_back(base64_decode((*it)[1]));
  return values;
}

// A reply line from ping carries TTL=, so its presence marks a reply; the text is upper-cased
// first to ignore casing.
bool replied(const std::string& output) {
  std::string upper = output;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("TTL=") != std::string::npos;
}

TEST(NetworkAdapters, ListsObjectsWithTheKeysInOrder) {
  json adapters = network_adapters();
  ASSERT_TRUE(adapters.is_array());
  const std::vector<std::string> keys = {"name",     "description", "status",    "speed",   "hardware",
                                         "wireless", "usb",         "automatic", "gateway", "ipv4"};
  // Compares the full key list, so a missing key, an extra key and a change of order all fail.
  for (const auto& a : adapters) {
    std::vector<std::string> seen;
    for (const auto& item : a.items()) seen.push_back(item.key());
    EXPECT_EQ(seen, keys) << a.dump();
    EXPECT_TRUE(a["status"] == "Up" || a["status"] == "Disconnected" || a["status"] == "Disabled") << a.dump();
    EXPECT_FALSE(a["name"].get<std::string>().empty());
    for (const auto& ip : a["ipv4"]) {
      std::vector<std::string> ip_keys;
      for (const auto& item : ip.items()) ip_keys.push_back(item.key());
      EXPECT_EQ(ip_keys, (std::vector<std::string>{"address", "prefix", "dhcp"}));
      EXPECT_NE(ip["address"], "127.0.0.1");  // the loopback is not an adapter
      EXPECT_LE(ip["prefix"].get<unsigned>(), 32u);
    }
  }
}

TEST(PingOnce, LoopbackRepliesOrFailsCleanly) {
  auto out = ping_once("127.0.0.1");
  if (!out.ok()) {
    EXPECT_FALSE(out.error().empty());
    return;
  }
  // A reply must be the standard 32-byte one; without TTL= there must be no reply line at all.
  if (replied(*out)) EXPECT_NE(out->find("Reply from 127.0.0.1: bytes=32"), std::string::npos) << *out;
  else EXPECT_EQ(out->find("Reply from 127.0.0.1: bytes="), std::string::npos) << *out;
}

TEST(PingOnce, RefusesWhatIsNotAnIpv4Address) {
  // Each is rejected: empty, a host name, three parts, a part over 255, and an IPv6 address.
  for (const char* bad : {"", "localhost", "10.0.0", "10.0.0.256", "::1"}) EXPECT_FALSE(ping_once(bad).ok()) << bad;
}

TEST(DiskUsage, TheTempFolderHasNoMoreFreeThanTotal) {
  auto temp = std::filesystem::temp_directory_path();
  // The second folder does not exist, yet disk usage is still expected for the drive it would be
  // on.
  for (const auto& folder : {temp, temp / "tarvo-not-there" / "deeper"}) {
    json disk = disk_usage(folder);
    ASSERT_TRUE(disk.is_object()) << folder;
    EXPECT_FALSE(disk["drive"].get<std::string>().empty());
    // The drive is named without a trailing backslash; further down, an empty path gives null
    // instead of an object.
    EXPECT_NE(disk["drive"].get<std::string>().back(), '\\');
    EXPECT_GT(disk["total"].get<std::uint64_t>(), 0u);
    EXPECT_LE(disk["free"].get<std::uint64_t>(), disk["total"].get<std::uint64_t>());
  }
  EXPECT_TRUE(disk_usage({}).is_null());
}

std::string own_name() {
  wchar_t path[MAX_PATH];
  // n is the length GetModuleFileNameW wrote, so the string is built from exactly those characters
  // before stem drops the folder and extension.
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return win::from_wide_lossy(std::filesystem::path(std::wstring(path, n)).stem().wstring());
}

TEST(MatchingProcesses, FindsThisTestByItsNameAndSparesIt) {
  std::string name = own_name();
  // Escapes every regex special character in the program's name and anchors the pattern at both
  // ends, so it matches this name exactly.
  std::string pattern = "^" + std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
  auto self = static_cast<ProcessId>(::GetCurrentProcessId());
  // True only when an entry with this process's id is found and that entry carries the same name.
  auto has_self = [&](const json& list) {
    for (const auto& p : list)
      if (p["pid"] == self) return p["name"] == name;
    return false;
  };
  json list = matching_processes(pattern);
  EXPECT_TRUE(has_self(list)) << list.dump();
  EXPECT_TRUE(matching_processes("tarvo-no-such-process-[0-9]{9}").empty());
  kill_matching_processes(pattern, 0);  // this process is never killed
  EXPECT_TRUE(has_self(matching_processes(pattern)));
}

// A stand-in elevated runner: records what it was asked to run.
struct FakeRunner {
  std::vector<std::vector<std::string>> calls;
  ElevatedExit answer = ElevatedExit::exited(0);
  ElevatedRunner runner() {
    return [this](const std::vector<std::string>& argv) -> Result<ElevatedExit> {
      calls.push_back(argv);
      return answer;
    };
  }
};

TEST(Fixes, RunTheFixScriptsElevatedWithTheAdapterAsData) {
  // The name holds a quote and a command, so a script that pasted it into its text would contain
  // Remove-Item; passing it as Base64 data keeps it out.
  const std::string adapter = "Ethernet 2'; Remove-Item C:\\ -Recurse; '";
  struct Case {
    const char* what;
    std::function<Result<void>(const ElevatedRunner&)> fix;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"restart", [&](const ElevatedRunner& r) { return restart_adapter(adapter, r); },
       "Restart-NetAdapter -Name $n -Confirm:$false"},
      {"static", [&](const ElevatedRunner& r) { return add_static_address(adapter, "192.168.1.20", 24, r); },
       "New-NetIPAddress -InterfaceAlias $n -IPAddress '192.168.1.20' -PrefixLength 24"},
      {"keep", [&](const ElevatedRunner& r) { return keep_address(adapter, "10.1.2.3", 16, r); },
       "Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Disabled"},
      {"auto", [&](const ElevatedRunner& r) { return automatic_address(adapter, r); },
       "Set-NetIPInterface -InterfaceAlias $n -AddressFamily IPv4 -Dhcp Enabled"},
      {"route", [&](const ElevatedRunner& r) { return host_route(adapter, "10.0.0.5", r); },
       "New-NetRoute -DestinationPrefix '10.0.0.5/32' -InterfaceAlias $n -RouteMetric 1"},
  };
  for (const auto& c : cases) {
    FakeRunner fake;
    ASSERT_TRUE(c.fix(fake.runner()).ok()) << c.what;
    ASSERT_EQ(fake.calls.size(), 1u) << c.what;
    std::string script = script_of(fake.calls[0]);
    // Each script must set errors to stop and assign $n first, before any step uses it.
    EXPECT_EQ(script.rfind("$ErrorActionPreference = 'Stop'; $n = ", 0), 0u) << script;
    EXPECT_NE(script.find(c.expected), std::string::npos) << c.what << "\n" << script;
    EXPECT_EQ(script.find("Remove-Item"), std::string::npos) << c.what;
    // The adapter must be the one and only data value, decoded back unchanged.
    EXPECT_EQ(data_of(script), std::vector<std::string>{adapter}) << c.what;
  }
}

TEST(Fixes, ADeclinedPromptIsCanceledAndAFailedStepItsCode) {
  FakeRunner fake;
  // A refused prompt maps to canceled, a nonzero exit maps to failed with its code, and a runner
  // error passes through as its own text.
  fake.answer = ElevatedExit::refused();
  EXPECT_EQ(restart_adapter("Ethernet", fake.runner()).error(), "canceled");
  fake.answer = ElevatedExit::exited(1);
  EXPECT_EQ(host_route("Ethernet", "10.0.0.5", fake.runner()).error(), "failed (1)");
  ElevatedRunner broken = [](const std::vector<std::string>&) -> Result<ElevatedExit> {
    return err("powershell.exe: not found");
  };
  EXPECT_EQ(automatic_address("Ethernet", broken).error(), "powershell.exe: not found");
}

TEST(FirewallRule, RecreatesTheRuleWithNameAndNetworksAsData) {
  FakeRunner fake;
  ASSERT_TRUE(allow_inbound_tcp("Tarvo gate boxes", 47001, fake.runner(), {"192.168.1.0/24", "10.0.0.0/8"}).ok());
  ASSERT_EQ(fake.calls.size(), 1u);
  std::string script = script_of(fake.calls[0]);
  // The networks travel as one comma-joined value, which the script splits back with -split ','.
  EXPECT_EQ(data_of(script), (std::vector<std::string>{"Tarvo gate boxes", "192.168.1.0/24,10.0.0.0/8"}));
  auto removed =
      script.find("Get-NetFirewallRule -DisplayName $n -ErrorAction SilentlyContinue | Remove-NetFirewallRule");
  auto added = script.find(
      "New-NetFirewallRule -DisplayName $n -Direction Inbound -Action Allow -Protocol TCP -LocalPort 47001 "
      "-Profile Any -RemoteAddress ($s -split ',')");
  ASSERT_NE(removed, std::string::npos) << script;
  ASSERT_NE(added, std::string::npos) << script;
  // Removing any rule with the same name before adding the new one makes the command rerunnable
  // without duplicate rules.
  EXPECT_LT(removed, added);
  // The rule name appears only as Base64 data, never in the script text.
  EXPECT_EQ(script.find("Tarvo gate boxes"), std::string::npos);

  auto open = windows_rule_command("Tarvo fingerprint terminals", 5006);
  ASSERT_TRUE(open.ok());
  // Without networks, the rule gets no -RemoteAddress and so applies to any remote address.
  EXPECT_EQ(script_of(*open).find("-RemoteAddress"), std::string::npos);

  fake.answer = ElevatedExit::refused();
  EXPECT_EQ(allow_inbound_tcp("Tarvo gate boxes", 47001, fake.runner()).error(), "canceled");
}

TEST(FirewallRule, RefusesBadNamesAndNetworksBeforeRunning) {
  FakeRunner fake;
  EXPECT_FALSE(allow_inbound_tcp("", 1, fake.runner()).ok());
  EXPECT_FALSE(allow_inbound_tcp("bad\nname", 1, fake.runner()).ok());
  EXPECT_FALSE(allow_inbound_tcp(std::string(101, 'x'), 1, fake.runner()).ok());
  EXPECT_EQ(allow_inbound_tcp("Tarvo gate boxes", 1, fake.runner(), {"192.168.1.5/24"}).error(),
            "not an IPv4 network: 192.168.1.5/24");
  EXPECT_TRUE(fake.calls.empty());
}

TEST(FirewallRule, LocalNetworksAreIpv4Networks) {
  auto networks = local_ipv4_networks();
  EXPECT_FALSE(networks.empty());
  // Every network found must pass the same check that the firewall rule applies.
  for (const auto& n : networks) EXPECT_TRUE(ipv4_network(n).ok()) << n;
}

}  // namespace
}  // namespace tarvo::platform
