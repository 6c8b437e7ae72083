// diag_fix: the exit-code rule of the elevated step, the desktop's settings
// programs, and the fixes applied for real inside a network namespace (what
// is refused before anything runs is in rules_test.cpp).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "diag/diag.h"
#include "diag/diag_app.h"
#include "diag/support.h"
#include "platform/network.h"
#include "support/fakes.h"

namespace tarvo::diag {
namespace {

using testing::TestApp;

// Each case builds its own FixApp whose runner records argv and returns the case's outcome. The
// cases show the mapping: exit 0 gives ok with a null value, a refusal gives "canceled", any
// nonzero exit n gives "failed (n)", and a runner error is passed through word for word.
TEST(DiagFix, ElevatedExitCodesAreJudgedByOneRule) {
  using platform::ElevatedExit;
  struct Case {
    Result<ElevatedExit> outcome;
    json answer;
    bool ok;
  } cases[] = {
      {ElevatedExit::exited(0), nullptr, true},
      {ElevatedExit::refused(), "canceled", false},
      // The script's own exit code 2 is a failure like any other, not a refusal.
      {ElevatedExit::exited(2), "failed (2)", false},
      {ElevatedExit::exited(1), "failed (1)", false},
      {ElevatedExit::exited(126), "failed (126)", false},
      {ElevatedExit::exited(-1), "failed (-1)", false},
      {err("pkexec: No such file or directory"), "pkexec: No such file or directory", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    FixApp app([&](const std::vector<std::string>& argv) {
      seen = argv;
      return c.outcome;
    });
    auto a = app.fix({{"kind", "restart_adapter"}, {"adapter", "Desk's LAN"}});
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.value, c.answer);
    // The name reaches the shell as a parameter, never inside the script.
    ASSERT_GE(seen.size(), 5u);
    // The argv must start with the shell and end with the raw adapter name, which is checked byte
    // for byte, apostrophe included.
    EXPECT_EQ(seen[0], "/bin/sh");
    EXPECT_EQ(seen.back(), "Desk's LAN");
    EXPECT_EQ(seen[2].find("Desk"), std::string::npos);
  }
}

TEST(RunElevated, KeepsTheDeclinedCodeDistinctFromScriptFailures) {
  // This runs only as root, because without root the real runner would prompt. It reaches the real
  // elevated path end to end.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (pkexec would prompt)";
  // The real runner as root: the script refuses an unknown interface before
  // it changes anything.
  auto r = platform::host_route("tarvo-no-such-if0", "10.0.0.5", platform::ElevatedRunner(platform::run_elevated));
  ASSERT_FALSE(r.ok());
  // The script's own exit 1 comes back as "failed (1)", not as "canceled", so a refused step and a
  // failed step stay apart.
  EXPECT_EQ(r.error(), "failed (1)");
}

TEST(RunElevated, AScriptThatExitsTwoAsRootIsAFailureNotARefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (pkexec would prompt)";
  // An explicit "exit 2" checks that code 2 from the script is not confused with the refusal
  // outcome.
  auto r = platform::run_elevated_step({"/bin/sh", "-c", "exit 2"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "failed (2)");
}

TEST(DiagFix, AutomaticAddressNeedsADhcpClient) {
  auto dirs = platform::net::program_dirs();
  // The test is skipped if any known DHCP client is found in the program directories, because the
  // refusal below happens only when none is installed.
  for (const char* client : platform::net::kDhcpClients)
    if (platform::net::find_program(client, dirs)) GTEST_SKIP() << client << " is installed";
  FixApp app;
  auto a = app.fix({{"kind", "auto_address"}, {"adapter", "eth0"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "no DHCP client (dhclient, dhcpcd or udhcpc) is installed");
  // The default FixApp runner records every elevated call, so an empty list proves the fix was
  // refused before anything was elevated.
  EXPECT_TRUE(app.runs.empty());
}

TEST(DiagFix, SettingsPagesOpenThroughTheDesktop) {
  testing::TempDir bin;
  auto log = bin.path / "args";
  testing::write_file(bin.path / "gnome-control-center", "#!/bin/sh\necho \"$@\" > " + log.string() + "\n", true);
  FixApp app;
  app.t.app->state<DiagServices>().fixes.program_dirs = {bin.path};
  // Page names map to panel names that differ in two cases: "dateandtime" becomes "datetime" and
  // "network-status" becomes "network".
  for (auto [page, panel] : {std::pair{"printers", "printers"}, std::pair{"dateandtime", "datetime"},
                             std::pair{"network-status", "network"}}) {
    // Removing the log first keeps the previous page's output from passing the wait below.
    std::filesystem::remove(log);
    auto a = app.fix({{"kind", "open_settings"}, {"page", page}});
    EXPECT_TRUE(a.ok) << a.value;
    std::string seen;
    // The loop polls for up to 2 s (200 × 10 ms), so the check holds even if the program writes
    // its log after the fix has returned.
    for (int i = 0; i < 200 && seen.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // operator>> reads only the first whitespace-separated word, so only the first argument is
      // compared.
      std::ifstream(log) >> seen;
    }
    EXPECT_EQ(seen, panel);
  }
  testing::TempDir empty;
  // With a directory that holds no settings program, the same page must fail with the message
  // below.
  app.t.app->state<DiagServices>().fixes.program_dirs = {empty.path};
  auto none = app.fix({{"kind", "open_settings"}, {"page", "printers"}});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, "no settings application for printers on this desktop");
}

// Copies of sleep under names of the test's own, so that no other process on
// the machine can match.
struct NamedSleeper {
  // The pid stays -1 until fork() succeeds in the constructor.
  pid_t pid = -1;
  NamedSleeper(const std::filesystem::path& dir, const std::string& name) {
    auto exe = dir / name;
    // copy_file throws if the target already exists, so each sleeper needs its own name in the
    // directory.
    std::filesystem::copy_file("/bin/sleep", exe);
    // The copy gets owner read, write and execute, so the child can exec it.
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    pid = ::fork();
    // The child execs the copy with argv[0] set to the name and sleeps 30 s, longer than the test
    // runs. _exit(127) ends it if exec fails, without running the parent's cleanup.
    if (pid == 0) {
      ::execl(exe.c_str(), name.c_str(), "30", nullptr);
      ::_exit(127);
    }
  }
  bool alive() const {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. Once the child has exited it
    // returns the pid and reaps it, so alive() then reports false.
    return ::waitpid(pid, &status, WNOHANG) == 0;
  }
  ~NamedSleeper() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

TEST(VendorProcesses, AreListedAndClosedButNeverTheProgramItself) {
  testing::TempDir dir;
  // The test's own pid in the tag keeps test runs running at the same time apart.
  const std::string tag = "tarvozk" + std::to_string(::getpid());
  NamedSleeper kept(dir.path, tag + "a"), closed(dir.path, tag + "b");
  // For pid 1234 this gives "^tarvozk1234[AB]$|/tarvozk1234[ab]$". The lowercase names match the
  // first branch only if names are compared without case, and the second branch matches by path.
  const std::string pattern = "^" + tag + "[AB]$|/" + tag + "[ab]$";  // names case-insensitively, paths too
  json listed;
  for (int i = 0; i < 200; ++i) {  // until both have exec'd (the name changes last)
    listed = platform::matching_processes(pattern);
    // Before exec, a forked child still carries the test binary's name, so the loop waits until
    // both entries carry the tag.
    const bool named = std::all_of(listed.begin(), listed.end(),
                                   [&](const json& p) { return p["name"].get<std::string>().rfind(tag, 0) == 0; });
    if (listed.size() == 2 && named) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The list is expected in ascending pid order, with each name as the process was exec'd.
  EXPECT_EQ(listed,
            (json::array(
                {{{"pid", std::min(kept.pid, closed.pid)}, {"name", kept.pid < closed.pid ? tag + "a" : tag + "b"}},
                 {{"pid", std::max(kept.pid, closed.pid)}, {"name", kept.pid < closed.pid ? tag + "b" : tag + "a"}}})));

  // kept.pid is passed as the pid to spare, so only the other sleeper may be killed.
  platform::kill_matching_processes(pattern, kept.pid);
  bool gone = false;
  // The loop polls for up to 2 s. alive() reaps the child once it is dead, so the destructor's
  // waitpid finds nothing left.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !closed.alive();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(kept.alive());
}

// ---- for real, inside a network namespace ----

class NamespaceFix : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped with the reason the namespace cannot be made. Otherwise the FixApp gets
    // the namespace's runner, so elevated steps really run inside the namespace instead of being
    // recorded.
    if (auto why = testing::NetNs::unavailable()) GTEST_SKIP() << *why;
    ns = std::make_unique<testing::NetNs>();
    app = std::make_unique<FixApp>(ns->runner());
  }
  std::string addresses(const char* dev) { return ns->run(std::string("ip -4 -o addr show dev ") + dev); }
  std::string routes() { return ns->run("ip -4 route show table main"); }
  void expect_ok(const json& fix) {
    auto a = app->fix(fix);
    // A fix counts as applied only if it is ok and its value is null.
    EXPECT_TRUE(a.ok && a.value.is_null()) << fix.dump() << ": " << a.value;
  }
  std::unique_ptr<testing::NetNs> ns;
  std::unique_ptr<FixApp> app;
};

TEST_F(NamespaceFix, StaticAddressReplacesOnlyLinkLocalAddresses) {
  ns->run("ip addr add 169.254.3.4/16 dev vt0 && ip addr add 10.1.0.9/24 dev vt0");
  expect_ok({{"kind", "static_ip"}, {"adapter", "vt0"}, {"address", "192.168.50.10"}, {"prefix", 24}});
  auto now = addresses("vt0");
  EXPECT_NE(now.find("inet 192.168.50.10/24"), std::string::npos) << now;
  EXPECT_NE(now.find("inet 10.1.0.9/24"), std::string::npos) << now;
  EXPECT_EQ(now.find("169.254."), std::string::npos) << now;

  // A step that fails ends the script with 1.
  auto again = app->fix({{"kind", "static_ip"}, {"adapter", "vt0"}, {"address", "192.168.50.10"}, {"prefix", 24}});
  // Adding an address that is already present fails, and so does naming a missing adapter; both
  // come back as exit 1.
  EXPECT_EQ(again.value, "failed (1)");
  auto missing = app->fix({{"kind", "static_ip"}, {"adapter", "nope0"}, {"address", "192.168.50.10"}, {"prefix", 24}});
  EXPECT_EQ(missing.value, "failed (1)");
}

TEST_F(NamespaceFix, HostRouteReplacesEarlierRoutesToTheDevice) {
  // Two earlier routes to the host sit on another device, vt1, one of them with metric 20.
  ns->run("ip route add 10.9.8.7/32 dev vt1 && ip route add 10.9.8.7/32 dev vt1 metric 20");
  expect_ok({{"kind", "route"}, {"adapter", "vt0"}, {"host", " 10.9.8.7 "}});
  auto now = ns->run("ip -4 route show 10.9.8.7/32");
  EXPECT_EQ(now, "10.9.8.7 dev vt0 scope link metric 1 \n");
}

TEST_F(NamespaceFix, RestartTakesTheAdapterDownAndUp) {
  // A static route over the adapter dies when the link goes down.
  ns->run("ip route add 10.99.0.0/16 dev vt0");
  expect_ok({{"kind", "restart_adapter"}, {"adapter", "vt0"}});
  EXPECT_EQ(routes().find("10.99.0.0/16"), std::string::npos) << routes();
  // ",UP" in the link flags shows that the link was brought back up.
  EXPECT_NE(ns->run("ip -o link show dev vt0").find(",UP"), std::string::npos);
  EXPECT_EQ(app->fix({{"kind", "restart_adapter"}, {"adapter", "nope0"}}).value, "failed (1)");
}

TEST_F(NamespaceFix, KeepAddressFreezesTheLeaseWithTheBestGateway) {
  // The address has finite lifetimes, so ip marks it dynamic. The two default routes differ only
  // in metric: 100 via .1 and 50 via .2.
  ns->run(
      "ip addr add 10.20.0.5/24 dev vt0 valid_lft 3600 preferred_lft 3600 && "
      "ip route add default via 10.20.0.1 dev vt0 metric 100 && "
      "ip route add default via 10.20.0.2 dev vt0 metric 50");
  expect_ok({{"kind", "keep_address"}, {"adapter", "vt0"}, {"address", "10.20.0.5"}, {"prefix", 24}});
  auto now = addresses("vt0");
  EXPECT_NE(now.find("inet 10.20.0.5/24"), std::string::npos) << now;
  // The missing "dynamic" flag shows the address is now permanent.
  EXPECT_EQ(now.find("dynamic"), std::string::npos) << now;
  // Only the gateway with the lower metric (50, via .2) is kept, and it is re-added with no metric
  // shown.
  EXPECT_EQ(ns->run("ip -4 route show default"), "default via 10.20.0.2 dev vt0 \n");
}

TEST_F(NamespaceFix, AdaptersAreReadFromTheKernelsTables) {
  ns->run(
      "ip addr add 10.20.0.5/24 dev vt0 valid_lft 3600 preferred_lft 3600 && "
      "ip addr add 10.30.0.1/16 dev vt0 && "
      "ip route add default via 10.20.0.1 dev vt0 metric 100 && "
      "ip route add default via 10.20.0.2 dev vt0 metric 50 && ip link set vt1 down");
  // network_adapters() runs inside the namespace, so it reads the namespace's own tables.
  json adapters = ns->inside([] { return platform::network_adapters(); });
  json vt0, vt1;
  for (auto& a : adapters) {
    if (a["name"] == "vt0") vt0 = a;
    if (a["name"] == "vt1") vt1 = a;
  }
  // The address with a lifetime is reported as dhcp and the permanent one is not, and the gateway
  // is the lower-metric route. speed is copied from the result itself, so it is not compared.
  EXPECT_EQ(vt0, (json{{"name", "vt0"},
                       {"description", "veth"},
                       {"status", "Disconnected"},
                       {"speed", vt0["speed"]},
                       {"hardware", false},
                       {"wireless", false},
                       {"usb", false},
                       {"automatic", true},
                       {"gateway", "10.20.0.2"},
                       {"ipv4", json::array({{{"address", "10.20.0.5"}, {"prefix", 24}, {"dhcp", true}},
                                             {{"address", "10.30.0.1"}, {"prefix", 16}, {"dhcp", false}}})}}))
      << adapters.dump();
  // vt1 was set down and has no addresses or routes, so it reports "Disabled", no gateway and an
  // empty ipv4 list.
  EXPECT_EQ(vt1["status"], "Disabled");
  EXPECT_EQ(vt1["automatic"], false);
  EXPECT_EQ(vt1["gateway"], "");
  EXPECT_EQ(vt1["ipv4"], json::array());
}

TEST_F(NamespaceFix, TheFirewallRuleIsReadFromNftables) {
  // The test is skipped when nft cannot be found.
  if (!platform::net::find_program("nft", platform::net::program_dirs())) GTEST_SKIP() << "nftables is not installed";
  // With no rules loaded, the rule is absent and no ports are listed.
  EXPECT_EQ(ns->inside([] { return platform::firewall_rule("Tarvo fingerprint terminals"); }),
            (json{{"rule", false}, {"ports", json::array()}}));
  testing::TempDir dir;
  testing::write_file(dir.path / "rules.nft",
                      "table inet tarvo {\n chain input {\n  type filter hook input priority 0; policy accept;\n"
                      "  tcp dport 8085 accept comment \"Tarvo fingerprint terminals\"\n"
                      "  tcp dport 9000 accept comment \"Tarvo gate boxes\"\n }\n}\n");
  ns->run("nft -f " + (dir.path / "rules.nft").string());
  // Only the rule whose comment matches the name is reported, and its port comes back as the
  // string "8085"; port 9000 under the other comment is left out.
  EXPECT_EQ(ns->inside([] { return platform::firewall_rule("Tarvo fingerprint terminals"); }),
            (json{{"rule", true}, {"ports", json::array({"8085"})}}));
}

}  // namespace
}  // namespace tarvo::diag
