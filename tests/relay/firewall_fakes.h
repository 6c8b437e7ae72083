// Stand-ins for the firewall tests: an elevated runner that records the
// commands, the firewall services around it, and nft rulesets.
#pragma once

#include <fstream>
#include <memory>

#include "platform/elevation.h"
#include "relay/firewall.h"
#include "util/json.h"

namespace tarvo::testing {

// Records the command and answers with a scripted outcome; a report, when
// set, is written where the command asks for the resulting ruleset.
struct FakeRunner {
  std::vector<std::vector<std::string>> calls;
  Result<platform::ElevatedExit> outcome = platform::ElevatedExit::exited(0);
  std::string report;
  platform::ElevatedRunner runner() {
    return [this](const std::vector<std::string>& argv) -> Result<platform::ElevatedExit> {
      calls.push_back(argv);
      if (!report.empty() && argv.size() > 6) std::ofstream(argv[6]) << report;
      return outcome;
    };
  }
};

// The firewall services of a test: `fake`'s runner and fixed local networks.
inline std::unique_ptr<relay::FirewallServices> services(platform::ElevatedRunner run,
                                                         std::vector<std::string> networks = {"192.168.1.0/24",
                                                                                              "10.8.0.0/16"}) {
  return std::make_unique<relay::FirewallServices>(
      relay::FirewallServices{std::move(run), [networks] { return networks; }});
}

// A ruleset of one input chain with `policy` and `rules` (each a JSON list
// of expressions), plus `extra` items.
inline json ruleset(const std::string& policy, const std::vector<std::string>& rules,
                    const std::string& family = "inet", const std::string& extra = "") {
  std::string text = R"({"nftables": [{"chain": {"family": ")" + family +
                     R"(", "table": "t", "name": "in", "type": "filter", "hook": "input", "prio": 0, "policy": ")" +
                     policy + "\"}}";
  for (const auto& r : rules)
    text += R"(, {"rule": {"family": ")" + family + R"(", "table": "t", "chain": "in", "expr": )" + r + "}}";
  if (!extra.empty()) text += ", " + extra;
  return json::parse(text + "]}");
}

}  // namespace tarvo::testing
