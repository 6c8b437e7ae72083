// diag_system: the snapshot of this PC in the record's shape.
#include <gtest/gtest.h>

#include "diag/diag.h"
#include "diag/support.h"
#include "platform/network.h"
#include "support/fakes.h"

namespace tarvo::diag {
namespace {

// Key order is checked by walking items(), so this passes only if the json type keeps insertion
// order: adapters, zk, disk, firewall.
TEST(DiagSystem, AnswersTheRecordInItsKeyOrder) {
  testing::TempDir data;
  Services services;
  // The folder is missing, yet disk must still be an object with a drive path starting at "/".
  services.app_data_dir = data.path / "app.tarvo.desk.test";  // not created yet: its parent's disk
  testing::TestApp t(services);
  std::vector<std::string> asked;
  DiagServices s;
  // The firewall stub records each rule name it is asked about and answers a fixed object, which
  // must appear unchanged under firewall.
  s.firewall = [&](const std::string& rule) {
    asked.push_back(rule);
    return json{{"rule", true}, {"ports", json::array({"5005"})}};
  };
  t.app->manage(std::make_unique<DiagServices>(std::move(s)));

  auto a = t.call("diag_system", json::object());
  ASSERT_TRUE(a && a->ok) << (a ? a->value.dump() : "");
  const json& r = a->value;
  std::vector<std::string> keys;
  for (auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"adapters", "zk", "disk", "firewall"}));

  // Exactly one firewall query is made, and it uses this rule name.
  EXPECT_EQ(asked, std::vector<std::string>{"Tarvo fingerprint terminals"});
  EXPECT_EQ(r["firewall"], (json{{"rule", true}, {"ports", json::array({"5005"})}}));
  EXPECT_TRUE(r["zk"].is_array());

  ASSERT_TRUE(r["disk"].is_object()) << r.dump();
  keys.clear();
  for (auto& [k, v] : r["disk"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"drive", "free", "total"}));
  EXPECT_TRUE(r["disk"]["drive"].get<std::string>().starts_with("/"));
  EXPECT_GT(r["disk"]["total"].get<std::uint64_t>(), 0u);
  // free may equal total but never exceed it.
  EXPECT_LE(r["disk"]["free"].get<std::uint64_t>(), r["disk"]["total"].get<std::uint64_t>());

  ASSERT_TRUE(r["adapters"].is_array());
  const json* lo = nullptr;
  // The loopback adapter is picked out by its name, lo; the assertion below fails if it is
  // missing.
  for (auto& ad : r["adapters"])
    if (ad["name"] == "lo") lo = &ad;
  ASSERT_NE(lo, nullptr) << r["adapters"].dump();
  keys.clear();
  for (auto& [k, v] : lo->items()) keys.push_back(k);
  // Each adapter record has these ten keys in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "status", "speed", "hardware", "wireless", "usb",
                                            "automatic", "gateway", "ipv4"}));
  EXPECT_EQ((*lo)["status"], "Up");
  EXPECT_EQ((*lo)["hardware"], false);
  EXPECT_EQ((*lo)["ipv4"], json::array({{{"address", "127.0.0.1"}, {"prefix", 8}, {"dhcp", false}}}));
}

}  // namespace
}  // namespace tarvo::diag
