// The firewall commands: the Windows command line, the exit-code rule through
// a stand-in runner, and the nftables rule inside a network namespace of the
// test's own (the machine's rules are never touched).
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/elevation.h"
#include "relay/firewall.h"
#include "relay/support.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Base64, then UTF-16LE (BMP only), back to UTF-8.
std::string decode_encoded_command(const std::string& b64) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : b64) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  std::string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u < 0x80) text += static_cast<char>(u);
    else if (u < 0x800) text += static_cast<char>(0xC0 | (u >> 6)), text += static_cast<char>(0x80 | (u & 0x3F));
    else
      text += static_cast<char>(0xE0 | (u >> 12)), text += static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
          text += static_cast<char>(0x80 | (u & 0x3F));
  }
  return text;
}

TEST(FirewallCommandLine, IsTheEncodedPowerShellScriptForWindows) {
  EXPECT_EQ(relay::firewall_script(relay::kRelayRuleName, 5005),
            "$ErrorActionPreference = 'Stop'; Start-Process -FilePath cmd.exe -Verb RunAs -Wait -WindowStyle Hidden "
            "-ArgumentList '/c netsh advfirewall firewall delete rule name=\"Tarvo fingerprint terminals\" & netsh "
            "advfirewall firewall add rule name=\"Tarvo fingerprint terminals\" dir=in action=allow protocol=TCP "
            "localport=5005 profile=any'");

  auto argv = relay::firewall_powershell_command(relay::kBoxesRuleName, 47001);
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 4),
            (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-EncodedCommand"}));
  EXPECT_EQ(argv[4],
            "JABFAHIAcgBvAHIAQQBjAHQAaQBvAG4AUAByAGUAZgBlAHIAZQBuAGMAZQAgAD0AIAAnAFMAdABvAHAAJwA7ACAAUwB0AGEAcgB0AC0AUAByAG8A"
            "YwBlAHMAcwAgAC0ARgBpAGwAZQBQAGEAdABoACAAYwBtAGQALgBlAHgAZQAgAC0AVgBlAHIAYgAgAFIAdQBuAEEAcwAgAC0AVwBhAGkAdAAgAC0A"
            "VwBpAG4AZABvAHcAUwB0AHkAbABlACAASABpAGQAZABlAG4AIAAtAEEAcgBnAHUAbQBlAG4AdABMAGkAcwB0ACAAJwAvAGMAIABuAGUAdABzAGgA"
            "IABhAGQAdgBmAGkAcgBlAHcAYQBsAGwAIABmAGkAcgBlAHcAYQBsAGwAIABkAGUAbABlAHQAZQAgAHIAdQBsAGUAIABuAGEAbQBlAD0AIgBUAGEA"
            "cgB2AG8AIABnAGEAdABlACAAYgBvAHgAZQBzACIAIAAmACAAbgBlAHQAcwBoACAAYQBkAHYAZgBpAHIAZQB3AGEAbABsACAAZgBpAHIAZQB3AGEA"
            "bABsACAAYQBkAGQAIAByAHUAbABlACAAbgBhAG0AZQA9ACIAVABhAHIAdgBvACAAZwBhAHQAZQAgAGIAbwB4AGUAcwAiACAAZABpAHIAPQBpAG4A"
            "IABhAGMAdABpAG8AbgA9AGEAbABsAG8AdwAgAHAAcgBvAHQAbwBjAG8AbAA9AFQAQwBQACAAbABvAGMAYQBsAHAAbwByAHQAPQA0ADcAMAAwADEA"
            "IABwAHIAbwBmAGkAbABlAD0AYQBuAHkAJwA=");
  for (std::uint16_t port : {0, 1, 65535}) {
    auto encoded = relay::firewall_powershell_command(relay::kRelayRuleName, port)[4];
    EXPECT_EQ(decode_encoded_command(encoded), relay::firewall_script(relay::kRelayRuleName, port));
  }
}

// Records the command and answers with a scripted exit code.
struct FakeRunner {
  std::vector<std::vector<std::string>> calls;
  Result<int> outcome = 0;
  platform::ElevatedRunner runner() {
    return [this](const std::vector<std::string>& argv) -> Result<int> {
      calls.push_back(argv);
      return outcome;
    };
  }
};

TEST(FirewallCommands, TheRuleChangesExitCodeIsTheAnswer) {
  TestApp t;
  FakeRunner fake;
  t.app->manage(std::make_unique<relay::FirewallServices>(relay::FirewallServices{fake.runner()}));
  struct Case {
    Result<int> code;
    json answer;
    bool ok;
  } cases[] = {
      {0, nullptr, true},
      {2, "canceled", false},  // the prompt was declined
      {1, "failed (1)", false},  // nft refused the change: no longer reported as success
      {-3, "failed (-3)", false},
      {err("pkexec: No such file or directory"), "pkexec: No such file or directory", false},
  };
  for (auto& c : cases) {
    fake.outcome = c.code;
    for (const char* command : {"relay_allow_firewall", "boxes_allow_firewall"}) {
      auto a = *t.call(command, {{"port", 5005}});
      EXPECT_EQ(a.ok, c.ok) << command;
      EXPECT_EQ(a.value, c.answer) << command;
    }
  }
  ASSERT_EQ(fake.calls.size(), 10u);
  EXPECT_EQ(fake.calls[0],
            (std::vector<std::string>{
                "nft", "add table inet tarvo ; add chain inet tarvo tarvo_fingerprint_terminals { type filter hook input "
                       "priority filter ; policy accept ; } ; flush chain inet tarvo tarvo_fingerprint_terminals ; add "
                       "rule inet tarvo tarvo_fingerprint_terminals tcp dport 5005 accept comment \"Tarvo fingerprint "
                       "terminals\""}));
  EXPECT_NE(fake.calls[1][1].find("tarvo_gate_boxes tcp dport 5005 accept comment \"Tarvo gate boxes\""),
            std::string::npos);

  auto bad = *t.call("relay_allow_firewall", {{"port", -1}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(fake.calls.size(), 10u);
}

TEST(FirewallCommands, NamesThatCannotBeQuotedAreRefused) {
  for (const char* name : {"", "a\"b", "a\\b", "a\nb"})
    EXPECT_FALSE(platform::inbound_rule_command(name, 1).ok()) << name;
  EXPECT_EQ(platform::firewall_chain("Tarvo gate boxes"), "tarvo_gate_boxes");
}

// A network namespace made for one test and removed after it.
struct Namespace {
  std::string name = "tarvo-fw-" + std::to_string(::getpid());
  bool made = false;
  Namespace() { made = std::system(("ip netns add " + name + " 2>/dev/null").c_str()) == 0; }
  ~Namespace() {
    if (made) (void)std::system(("ip netns del " + name).c_str());
  }
  // The rules of our table, as {comment: port} per chain.
  std::map<std::string, std::vector<std::pair<std::string, int>>> rules() const {
    std::string out_file = "/tmp/" + name + ".json";
    (void)std::system(("ip netns exec " + name + " nft -j list table inet tarvo > " + out_file + " 2>/dev/null").c_str());
    std::map<std::string, std::vector<std::pair<std::string, int>>> chains;
    auto doc = json::parse(read_file(out_file), nullptr, false);
    std::filesystem::remove(out_file);
    if (doc.is_discarded()) return chains;
    for (auto& item : doc["nftables"]) {
      if (!item.contains("rule")) continue;
      auto& rule = item["rule"];
      int port = -1;
      for (auto& e : rule["expr"])
        if (e.contains("match")) port = e["match"]["right"].get<int>();
      chains[rule["chain"].get<std::string>()].emplace_back(rule.value("comment", ""), port);
    }
    return chains;
  }
};

TEST(FirewallRules, TheRuleAppearsAndMovesToTheNewPortInANamespace) {
  if (::geteuid() != 0 || std::system("command -v nft >/dev/null && command -v ip >/dev/null") != 0)
    GTEST_SKIP() << "needs root, nft and ip";
  Namespace ns;
  if (!ns.made) GTEST_SKIP() << "network namespaces are not available";

  TestApp t;
  platform::ElevatedRunner inside = [&](const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped{"ip", "netns", "exec", ns.name};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return platform::run_elevated(wrapped);
  };
  t.app->manage(std::make_unique<relay::FirewallServices>(relay::FirewallServices{inside}));

  using Rules = std::map<std::string, std::vector<std::pair<std::string, int>>>;
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5005}})->ok);
  EXPECT_EQ(ns.rules(), (Rules{{"tarvo_fingerprint_terminals", {{"Tarvo fingerprint terminals", 5005}}}}));
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5006}})->ok);
  ASSERT_TRUE(t.call("boxes_allow_firewall", {{"port", 47001}})->ok);
  EXPECT_EQ(ns.rules(), (Rules{{"tarvo_fingerprint_terminals", {{"Tarvo fingerprint terminals", 5006}}},
                               {"tarvo_gate_boxes", {{"Tarvo gate boxes", 47001}}}}));

  // A change that nft refuses is a failure, not a success.
  platform::ElevatedRunner broken = [&](const std::vector<std::string>& argv) {
    return inside({argv[0], argv[1] + " ; add rule inet tarvo no_such_chain accept"});
  };
  t.app->manage(std::make_unique<relay::FirewallServices>(relay::FirewallServices{broken}));
  auto failed = *t.call("boxes_allow_firewall", {{"port", 47002}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "failed (1)");
  EXPECT_EQ(ns.rules()["tarvo_gate_boxes"], (std::vector<std::pair<std::string, int>>{{"Tarvo gate boxes", 47001}}));
}

}  // namespace
}  // namespace tarvo
