// The firewall commands of both systems: the Windows command line and the
// local networks a rule admits. The Linux rule (its nft script, the check
// of the resulting ruleset, the elevated steps through stand-in tools and in
// a network namespace) is in firewall_linux_test.cpp.
#include <gtest/gtest.h>

#include "relay/firewall.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Base64, then UTF-16LE (BMP only), back to UTF-8.
std::string decode_encoded_command(const std::string& b64) {
  // The standard Base64 alphabet, in which each character's index is its 6-bit value.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  // acc collects 6-bit groups, and bits counts how many of its low bits are not yet written out as
  // a byte. Higher bits may be shifted out of the 32-bit value, but only the low bits are read
  // because each byte is masked with 0xFF.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : b64) {
    // Padding ends the data. Any bits still in acc are fewer than 8, so they are dropped.
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    // Each time 8 or more bits are pending, the top 8 of them form the next byte. For example,
    // after two characters bits is 12, bits 11..4 become one byte and 4 bits stay pending. After
    // four characters, 24 bits have given three bytes.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  std::string text;
  // Bytes are taken in pairs as little-endian 16-bit code units. The i + 1 bound skips an odd
  // trailing byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // Each code unit becomes one, two or three UTF-8 bytes depending on its range. For example,
    // 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    if (u < 0x80) text += static_cast<char>(u);
    else if (u < 0x800) text += static_cast<char>(0xC0 | (u >> 6)), text += static_cast<char>(0x80 | (u & 0x3F));
    else
      text += static_cast<char>(0xE0 | (u >> 12)), text += static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
          text += static_cast<char>(0x80 | (u & 0x3F));
  }
  // The result is UTF-8 text, so it compares directly with the std::string from firewall_script.
  return text;
}

TEST(FirewallCommandLine, IsTheEncodedPowerShellScriptForWindows) {
  // With the default reach, the rule has no remoteip clause. The delete and the add are joined by
  // cmd's &, which runs the add whether or not the delete succeeded.
  EXPECT_EQ(relay::firewall_script(relay::kRelayRuleName, 5005),
            "$ErrorActionPreference = 'Stop'; Start-Process -FilePath cmd.exe -Verb RunAs -Wait -WindowStyle Hidden "
            "-ArgumentList '/c netsh advfirewall firewall delete rule name=\"Tarvo fingerprint terminals\" & netsh "
            "advfirewall firewall add rule name=\"Tarvo fingerprint terminals\" dir=in action=allow protocol=TCP "
            "localport=5005 profile=any'");

  // The boxes' rule admits the local subnet only.
  EXPECT_EQ(relay::firewall_script(relay::kBoxesRuleName, 47001, relay::Reach::local_network),
            "$ErrorActionPreference = 'Stop'; Start-Process -FilePath cmd.exe -Verb RunAs -Wait -WindowStyle Hidden "
            "-ArgumentList '/c netsh advfirewall firewall delete rule name=\"Tarvo gate boxes\" & netsh "
            "advfirewall firewall add rule name=\"Tarvo gate boxes\" dir=in action=allow protocol=TCP "
            "localport=47001 remoteip=localsubnet profile=any'");
  // Element 4 of the argument list is the encoded script. Decoding it must give back the script
  // text exactly, which shows the Reach argument is carried into the encoded form.
  EXPECT_EQ(decode_encoded_command(
                relay::firewall_powershell_command(relay::kBoxesRuleName, 47001, relay::Reach::local_network)[4]),
            relay::firewall_script(relay::kBoxesRuleName, 47001, relay::Reach::local_network));

  // This call has no Reach argument. The four fixed PowerShell arguments come first, followed by
  // the encoded script as the fifth and last.
  auto argv = relay::firewall_powershell_command(relay::kBoxesRuleName, 47001);
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 4),
            (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-EncodedCommand"}));
  // The encoded script is compared character for character. Any change to the script text or to
  // its encoding makes this constant fail.
  EXPECT_EQ(
      argv[4],
      "JABFAHIAcgBvAHIAQQBjAHQAaQBvAG4AUAByAGUAZgBlAHIAZQBuAGMAZQAgAD0AIAAnAFMAdABvAHAAJwA7ACAAUwB0AGEAcgB0AC0AUAByAG8A"
      "YwBlAHMAcwAgAC0ARgBpAGwAZQBQAGEAdABoACAAYwBtAGQALgBlAHgAZQAgAC0AVgBlAHIAYgAgAFIAdQBuAEEAcwAgAC0AVwBhAGkAdAAgAC0A"
      "VwBpAG4AZABvAHcAUwB0AHkAbABlACAASABpAGQAZABlAG4AIAAtAEEAcgBnAHUAbQBlAG4AdABMAGkAcwB0ACAAJwAvAGMAIABuAGUAdABzAGgA"
      "IABhAGQAdgBmAGkAcgBlAHcAYQBsAGwAIABmAGkAcgBlAHcAYQBsAGwAIABkAGUAbABlAHQAZQAgAHIAdQBsAGUAIABuAGEAbQBlAD0AIgBUAGEA"
      "cgB2AG8AIABnAGEAdABlACAAYgBvAHgAZQBzACIAIAAmACAAbgBlAHQAcwBoACAAYQBkAHYAZgBpAHIAZQB3AGEAbABsACAAZgBpAHIAZQB3AGEA"
      "bABsACAAYQBkAGQAIAByAHUAbABlACAAbgBhAG0AZQA9ACIAVABhAHIAdgBvACAAZwBhAHQAZQAgAGIAbwB4AGUAcwAiACAAZABpAHIAPQBpAG4A"
      "IABhAGMAdABpAG8AbgA9AGEAbABsAG8AdwAgAHAAcgBvAHQAbwBjAG8AbAA9AFQAQwBQACAAbABvAGMAYQBsAHAAbwByAHQAPQA0ADcAMAAwADEA"
      "IABwAHIAbwBmAGkAbABlAD0AYQBuAHkAJwA=");
  // Port zero and both ends of the 16-bit range must also survive the round trip through encoding
  // and decoding.
  for (std::uint16_t port : {0, 1, 65535}) {
    auto encoded = relay::firewall_powershell_command(relay::kRelayRuleName, port)[4];
    EXPECT_EQ(decode_encoded_command(encoded), relay::firewall_script(relay::kRelayRuleName, port));
  }
}

TEST(FirewallCommands, TheInterfacesGiveTheirNetworksOrThePrivateRanges) {
  // The expected result when no address yields a usable IPv4 network.
  const std::vector<std::string> private_ranges{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"};
  struct Case {
    const char* what;
    std::vector<std::string> addresses, networks;
  } cases[] = {
      {"one adapter", {"192.168.1.23/24"}, {"192.168.1.0/24"}},
      {"two adapters, same network", {"192.168.1.23/24", "192.168.1.40/24"}, {"192.168.1.0/24"}},
      {"a network inside another", {"10.1.2.3/16", "10.9.9.9/8", "172.20.0.7/20"}, {"10.0.0.0/8", "172.20.0.0/20"}},
      {"a host route", {"100.64.3.9/32"}, {"100.64.3.9/32"}},
      {"none", {}, private_ranges},
      {"nothing usable", {"fe80::1/64", "10.0.0.1/0"}, private_ranges},
  };
  // The case's what text is printed when its expectation fails.
  for (const auto& c : cases) EXPECT_EQ(platform::networks_of(c.addresses), c.networks) << c.what;
  // This runs against the machine's real adapters, so only the form of each result is checked:
  // every network must parse back as a valid IPv4 network.
  for (const auto& network : platform::local_ipv4_networks()) EXPECT_TRUE(platform::ipv4_network(network).ok());
}

}  // namespace
}  // namespace tarvo
