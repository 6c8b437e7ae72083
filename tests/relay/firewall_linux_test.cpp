// The firewall rule on Linux: the elevated outcome through a stand-in
// runner, the networks and names that may reach the nft script, the check of
// the resulting ruleset, the firewalld and ufw command lines through stand-in
// tools (shell scripts), and the nftables rule inside a network namespace of
// the test's own (the machine's rules are never touched).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/elevation.h"
#include "relay/firewall.h"
#include "relay/firewall_fakes.h"
#include "relay/support.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Each scripted outcome of the elevated run becomes the command's answer. Exit 0 answers null and
// ok, a refusal answers "canceled", any other exit code answers "failed (N)", and a runner error
// passes its text through unchanged. Both commands are asked for every outcome.
TEST(FirewallCommands, TheElevatedOutcomeIsTheAnswer) {
  TestApp t;
  FakeRunner fake;
  // The app's firewall services now hold the fake's runner, so no command is elevated for real.
  t.app->manage(services(fake.runner()));
  using platform::ElevatedExit;
  struct Case {
    Result<ElevatedExit> outcome;
    json answer;
    bool ok;
  } cases[] = {
      {ElevatedExit::exited(0), nullptr, true},
      {ElevatedExit::refused(), "canceled", false},
      {ElevatedExit::exited(2), "failed (2)", false},  // the change itself failed: not a refusal
      {ElevatedExit::exited(1), "failed (1)", false},
      {err("pkexec: No such file or directory"), "pkexec: No such file or directory", false},
  };
  for (auto& c : cases) {
    fake.outcome = c.outcome;
    for (const char* command : {"relay_allow_firewall", "boxes_allow_firewall"}) {
      auto a = *t.call(command, {{"port", 5005}});
      EXPECT_EQ(a.ok, c.ok) << command;
      EXPECT_EQ(a.value, c.answer) << command;
    }
  }
  // Five outcomes times two commands gives ten. The runner was called every time, even for answers
  // that are failures, so calls[0] is the relay's first run and calls[1] the boxes' first run.
  ASSERT_EQ(fake.calls.size(), 10u);
  // The values reach the script as parameters, never inside its text.
  const auto& relay_call = fake.calls[0];
  // Nine arguments: the shell, -c and the script, then the script's $0, the rule name, the port,
  // and the report path at index 6, where FakeRunner writes its report. The chain name and the
  // service name follow. The script text holds no "Tarvo", so the rule name is passed in, not
  // spliced into it.
  ASSERT_EQ(relay_call.size(), 9u);
  EXPECT_EQ(relay_call[0], "/bin/sh");
  EXPECT_EQ(relay_call[1], "-c");
  EXPECT_EQ(relay_call[2].find("Tarvo"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(relay_call.begin() + 3, relay_call.begin() + 6),
            (std::vector<std::string>{"tarvo-firewall", "Tarvo fingerprint terminals", "5005"}));
  // Chain and service names come from the rule name, in the same way firewall_chain and
  // firewall_service derive them in NamesThatCannotBeQuotedAreRefused.
  EXPECT_EQ(relay_call[7], "tarvo_fingerprint_terminals");
  EXPECT_EQ(relay_call[8], "tarvo-fingerprint-terminals");
  // The boxes' rule carries the PC's networks after the common five.
  EXPECT_EQ(std::vector<std::string>(fake.calls[1].begin() + 3, fake.calls[1].end()),
            (std::vector<std::string>{"tarvo-firewall", "Tarvo gate boxes", "5005", fake.calls[1][6],
                                      "tarvo_gate_boxes", "tarvo-gate-boxes", "192.168.1.0/24", "10.8.0.0/16"}));

  // A negative port is refused before any elevation, so the runner's call count stays at ten.
  auto bad = *t.call("relay_allow_firewall", {{"port", -1}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(fake.calls.size(), 10u);
}

// The fake writes its report where the script asks for the result: an inet chain with a drop
// policy that accepts only port 22. The boxes' rule for 47001 is then judged still blocked, and
// the failure names the chain by family, table and chain.
TEST(FirewallCommands, APortThatStaysBlockedAfterTheChangeIsAFailure) {
  TestApp t;
  FakeRunner fake;
  fake.report = R"({"nftables": [
      {"chain": {"family": "inet", "table": "site", "name": "input", "type": "filter", "hook": "input",
                 "prio": 0, "policy": "drop"}},
      {"rule": {"family": "inet", "table": "site", "chain": "input",
                "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}},
                                    "right": 22}}, {"accept": null}]}}]})";
  t.app->manage(services(fake.runner()));
  auto a = *t.call("boxes_allow_firewall", {{"port", 47001}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "failed (port 47001 is still blocked by inet site input)");

  // The boxes' rule in place: judged for a box of each network, it passes;
  // a rule that leaves one of the networks out does not.
  auto with_rule = [&](const std::string& networks) {
    // The site's drop chain holds the boxes' rule, accepting port 47001 from the given source set.
    // networks is spliced in as the set's JSON items.
    return R"({"nftables": [
      {"chain": {"family": "inet", "table": "site", "name": "input", "type": "filter", "hook": "input",
                 "prio": 0, "policy": "drop"}},
      {"rule": {"family": "inet", "table": "site", "chain": "input", "comment": "Tarvo gate boxes",
                "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}},
                                    "right": {"set": [)" +
           networks + R"(]}}},
                         {"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}},
                                    "right": 47001}}, {"accept": null}]}}]})";
  };
  const std::string lan = R"({"prefix": {"addr": "192.168.1.0", "len": 24}})";
  const std::string vpn = R"({"prefix": {"addr": "10.8.0.0", "len": 16}})";
  // With both networks in the set, a box of each is admitted, so the call succeeds.
  fake.report = with_rule(lan + ", " + vpn);
  EXPECT_TRUE(t.call("boxes_allow_firewall", {{"port", 47001}})->ok);
  fake.report = with_rule(lan);
  EXPECT_EQ(t.call("boxes_allow_firewall", {{"port", 47001}})->value,
            "failed (port 47001 is still blocked by inet site input)");
}

TEST(FirewallCommands, OnlyIPv4NetworksReachTheScript) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"192.168.1.0/24", true},
      {"10.0.0.5/32", true},
      {"172.16.0.0/12", true},
      {"10.0.0.1/24", false},
      {"10.0.0.0", false},
      {"10.0.0.0/33", false},
      {"10.0.0.0/0", false},
      {"010.0.0.0/8", false},
      {"10.0.0.0/08", false},
      {"256.0.0.0/8", false},
      {"1.2.3/24", false},
      {"1.2.3.0.0/24", false},
      {"", false},
      {" 10.0.0.0/8", false},
      {"10.0.0.0/8 ", false},
      {"10.0.0.0/8;reboot", false},
      {"$(id)/8", false},
      {"::1/128", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ipv4_network(c.text).ok(), c.ok) << c.text;
    // Building the command applies the same check to each network it is given.
    auto command = platform::inbound_rule_command(relay::kBoxesRuleName, 47001, "/tmp/r", {c.text});
    EXPECT_EQ(command.ok(), c.ok) << c.text;
  }

  // A network the PC's lookup gives that is not one: refused before any
  // prompt.
  TestApp t;
  FakeRunner fake;
  // The second network from the PC's lookup carries extra text. The answer names it, and the
  // runner is never called.
  t.app->manage(services(fake.runner(), {"192.168.1.0/24", "1.2.3.4/24 -j ACCEPT"}));
  auto a = *t.call("boxes_allow_firewall", {{"port", 47001}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "not an IPv4 network: 1.2.3.4/24 -j ACCEPT");
  EXPECT_TRUE(fake.calls.empty());
}

// An empty name, or one holding a double quote, backslash or newline, gets no command. The chain
// name lowercases the rule name and joins words with underscores; the service name joins them with
// hyphens.
TEST(FirewallCommands, NamesThatCannotBeQuotedAreRefused) {
  for (const char* name : {"", "a\"b", "a\\b", "a\nb"})
    EXPECT_FALSE(platform::inbound_rule_command(name, 1, "/tmp/r").ok()) << name;
  EXPECT_EQ(platform::firewall_chain("Tarvo gate boxes"), "tarvo_gate_boxes");
  EXPECT_EQ(platform::firewall_service("Tarvo gate boxes"), "tarvo-gate-boxes");
}

// blocking_chain returns, as "family table chain", the chain whose drop certainly meets a new
// connection to the port, or nothing. An accept for the port (single, set or range) ahead of a
// drop policy lets the connection through. Accepts limited to established traffic or loopback do
// not, so the drop holds. Source conditions make the outcome unknown, and unknown counts as not
// blocked. A jump into a dropping chain counts, and ip6-only tables are ignored.
TEST(FirewallRuleset, OnlyADropThatCertainlyAppliesCounts) {
  const std::string dport =
      R"({"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": )";
  const std::string established =
      R"({"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}})";
  const std::string from_lo = R"({"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "lo"}})";
  const std::string from_lan =
      R"({"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": {"prefix": {"addr": "10.0.0.0", "len": 8}}}})";
  const std::string regular_chain =
      R"({"chain": {"family": "inet", "table": "t", "name": "deny"}}, {"rule": {"family": "inet", "table": "t", "chain": "deny", "expr": [{"drop": null}]}})";
  struct Case {
    const char* what;
    json set;
    bool blocked;
  } cases[] = {
      {"policy drop", ruleset("drop", {}), true},
      {"policy accept", ruleset("accept", {}), false},
      {"our accept first", ruleset("drop", {"[" + dport + "5005}}, {\"accept\": null}]"}), false},
      {"accept for a port set", ruleset("drop", {"[" + dport + "{\"set\": [22, 5005]}}}, {\"accept\": null}]"}), false},
      {"accept for a range", ruleset("drop", {"[" + dport + "{\"range\": [5000, 5010]}}}, {\"accept\": null}]"}),
       false},
      {"accept for another port", ruleset("drop", {"[" + dport + "22}}, {\"accept\": null}]"}), true},
      {"reject rule", ruleset("accept", {"[" + dport + "5005}}, {\"reject\": null}]"}), true},
      {"established only", ruleset("drop", {"[" + established + ", {\"accept\": null}]"}), true},
      {"loopback only", ruleset("drop", {"[" + from_lo + ", {\"accept\": null}]"}), true},
      // An accept for some source addresses may let the device in: unknown.
      {"accept from a network", ruleset("drop", {"[" + from_lan + ", {\"accept\": null}]"}), false},
      {"drop for some sources", ruleset("accept", {"[" + from_lan + ", {\"drop\": null}]"}), false},
      {"jump to a dropping chain", ruleset("accept", {R"([{"jump": {"target": "deny"}}])"}, "inet", regular_chain),
       true},
      {"IPv6-only table", ruleset("drop", {}, "ip6"), false},
      {"IPv4 table", ruleset("drop", {}, "ip"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::blocking_chain(c.set, 5005).has_value(), c.blocked) << c.what;

  // From a known source address, source conditions are judged.
  auto from = [&](const std::string& op, const std::string& right) {
    // Builds a rule that accepts port 5005 when the source address compares to right under op.
    return "[" + std::string(R"({"match": {"op": ")") + op +
           R"(", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": )" + right + "}}, " + dport +
           "5005}}, {\"accept\": null}]";
  };
  const std::string nets = R"({"set": [{"prefix": {"addr": "10.0.0.0", "len": 8}}, "192.168.5.9"]})";
  struct SourceCase {
    const char* what;
    json set;
    const char* source;
    bool blocked;
  } source_cases[] = {
      {"inside the prefix", ruleset("drop", {from("==", R"({"prefix": {"addr": "10.0.0.0", "len": 8}})")}), "10.1.2.3",
       false},
      {"outside the prefix", ruleset("drop", {from("==", R"({"prefix": {"addr": "10.0.0.0", "len": 8}})")}), "11.1.2.3",
       true},
      {"in a set", ruleset("drop", {from("==", nets)}), "192.168.5.9", false},
      {"not in a set", ruleset("drop", {from("==", nets)}), "192.168.5.10", true},
      {"in a range", ruleset("drop", {from("==", R"({"range": ["192.168.0.10", "192.168.0.20"]})")}), "192.168.0.15",
       false},
      {"excluded", ruleset("drop", {from("!=", R"({"prefix": {"addr": "10.0.0.0", "len": 8}})")}), "10.1.2.3", true},
      {"a named set can't be judged", ruleset("drop", {from("==", R"("@lan")")}), "10.1.2.3", false},
      {"our own table's chain", ruleset("accept", {from("==", nets)}), "172.16.0.1", false},
  };
  for (const auto& c : source_cases)
    EXPECT_EQ(platform::blocking_chain(c.set, 5005, c.source).has_value(), c.blocked) << c.what;
  // A blocking chain is named by family, table and name joined with spaces. A document without an
  // nftables list blocks nothing.
  EXPECT_EQ(platform::blocking_chain(ruleset("drop", {}), 5005), "inet t in");
  EXPECT_FALSE(platform::blocking_chain(json::object(), 5005));
}

// Stand-ins for firewall-cmd, ufw and nft that log their arguments, one call
// a line; the elevated script finds them first on PATH.
struct FakeTools {
  TempDir dir;
  std::filesystem::path log = dir.path / "log";
  // Writes an executable sh script that first appends its space-joined arguments to the shared log
  // and then runs body. The script's exit status is that of body's last command.
  void tool(const std::string& name, const std::string& body) {
    auto path = dir.path / name;
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // nft answers `-j list ruleset` with `ruleset`.
  void nft(const std::string& ruleset) {
    // The ruleset goes to a file that the fake nft prints, so its JSON quoting never enters the
    // script text.
    std::ofstream(dir.path / "ruleset.json") << ruleset;
    tool("nft", "cat '" + (dir.path / "ruleset.json").string() + "'");
  }
  // The calls so far, in order; the log starts afresh.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // Removing the log makes the next calls() return only what ran after this one.
    std::filesystem::remove(log);
    return out;
  }
  // env puts the fakes' directory ahead of the current PATH, or ahead of /usr/bin:/bin when PATH
  // is unset, so the script finds the fakes before any real tool.
  platform::ElevatedRunner runner() const {
    std::string path = dir.path.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    return [path](const std::vector<std::string>& argv) {
      std::vector<std::string> wrapped{"env", "PATH=" + path};
      wrapped.insert(wrapped.end(), argv.begin(), argv.end());
      return platform::run_elevated_with("", wrapped);
    };
  }
};

// The fake firewall-cmd reports the service missing (exit 101) and lists ports 5005 and 6000. It
// gives public as the default zone, and trusted as an active zone where the service is already
// enabled. The script creates the service, removes both old ports, adds 5006 and enables it only
// in public. It then reloads and has nft list the ruleset for the check. No ufw call appears in
// the log, so ufw is never consulted.
TEST(FirewallTools, FirewalldGetsOneServicePerRuleHoldingTheLastPort) {
  FakeTools fake;
  fake.tool("firewall-cmd",
            "case \"$*\" in\n"
            "  *--info-service=*) exit 101 ;;\n"
            "  *--get-ports) echo '5005/tcp 6000/tcp' ;;\n"
            "  --get-default-zone) echo public ;;\n"
            "  --get-active-zones) printf 'public\\n  interfaces: eth0\\ntrusted\\n  sources: 10.0.0.0/8\\n' ;;\n"
            "  *--zone=trusted\\ --query-service=*) exit 0 ;;\n"
            "  *--query-service=*) exit 1 ;;\n"
            "esac\nexit 0");
  fake.tool("ufw", "echo 'Status: active'");  // present, but firewalld comes first
  // An empty ruleset, so the final check finds nothing blocking.
  fake.nft(R"({"nftables": []})");
  ASSERT_TRUE(platform::allow_inbound_tcp(relay::kRelayRuleName, 5006, fake.runner()).ok());
  const std::string s = "--permanent --service=tarvo-fingerprint-terminals ";
  EXPECT_EQ(
      fake.calls(),
      (std::vector<std::string>{
          "--state", "--permanent --info-service=tarvo-fingerprint-terminals",
          "--permanent --new-service=tarvo-fingerprint-terminals", s + "--set-short=Tarvo fingerprint terminals",
          s + "--get-ports", s + "--remove-port=5005/tcp", s + "--remove-port=6000/tcp", s + "--add-port=5006/tcp",
          "--get-default-zone", "--get-active-zones",
          "--permanent --zone=public --query-service=tarvo-fingerprint-terminals",
          "--permanent --zone=public --add-service=tarvo-fingerprint-terminals",
          // already enabled there
          "--permanent --zone=trusted --query-service=tarvo-fingerprint-terminals", "--reload", "-j list ruleset"}));

  // A firewalld that refuses the change: its failure is the answer.
  fake.tool("firewall-cmd", "case \"$*\" in *--add-port=*) exit 12 ;; esac\nexit 0");
  // The tool exits 12 on --add-port, yet the answer is "failed (1)": the script's own exit status
  // is reported, not the tool's.
  EXPECT_EQ(platform::allow_inbound_tcp(relay::kRelayRuleName, 5006, fake.runner()).error(), "failed (1)");
}

// firewall-cmd exits 252 to its --state query, so ufw is used instead. Its numbered listing holds
// the relay's rule twice, as [ 2] and [10]. Both are deleted, highest number first, so the lower
// number still points at the same rule, and the boxes' rule at [ 3] stays. One allow with the
// comment then adds 5006.
TEST(FirewallTools, UfwReplacesTheRulesCarryingTheName) {
  FakeTools fake;
  fake.tool("firewall-cmd", "exit 252");  // installed, not running
  fake.tool("ufw",
            "if [ \"$*\" = 'status numbered' ]; then cat <<'EOF'\n"
            "Status: active\n\n"
            "     To                         Action      From\n"
            "     --                         ------      ----\n"
            "[ 1] 22/tcp                     ALLOW IN    Anywhere\n"
            "[ 2] 5005/tcp                   ALLOW IN    Anywhere                   # Tarvo fingerprint terminals\n"
            "[ 3] 47001/tcp                  ALLOW IN    Anywhere                   # Tarvo gate boxes\n"
            "[ 4] 22/tcp (v6)                ALLOW IN    Anywhere (v6)\n"
            "[10] 5005/tcp (v6)              ALLOW IN    Anywhere (v6)              # Tarvo fingerprint terminals\n"
            "EOF\n"
            "elif [ \"$1\" = status ]; then echo 'Status: active'; fi");
  fake.nft(R"({"nftables": []})");
  ASSERT_TRUE(platform::allow_inbound_tcp(relay::kRelayRuleName, 5006, fake.runner()).ok());
  EXPECT_EQ(fake.calls(),
            (std::vector<std::string>{"--state", "status", "status numbered", "--force delete 10", "--force delete 2",
                                      "allow 5006/tcp comment Tarvo fingerprint terminals", "-j list ruleset"}));

  // ufw said yes, but the ruleset still drops the port.
  fake.nft(ruleset("drop", {}, "ip").dump());
  EXPECT_EQ(platform::allow_inbound_tcp(relay::kRelayRuleName, 5006, fake.runner()).error(),
            "failed (port 5006 is still blocked by ip t in)");
}

TEST(FirewallTools, TheBoxesRuleAdmitsOnlyTheNetworksGiven) {
  const std::vector<std::string> networks{"192.168.1.0/24", "10.8.0.0/16"};
  struct Case {
    const char* kind;
    std::string firewall_cmd, ufw;
    std::vector<std::string> calls;
  } cases[] = {
      {"firewalld",
       "case \"$*\" in\n"
       "  --get-default-zone) echo public ;;\n"
       "  *--zone=public\\ --query-service=*) exit 0 ;;\n"  // enabled for everyone by an older version
       "  *--zone=public\\ --list-rich-rules) echo 'rule family=\"ipv4\" source address=\"10.0.0.0/24\" "
       "service name=\"tarvo-gate-boxes\" accept'; echo 'rule family=\"ipv4\" source address=\"1.2.3.4\" accept' ;;\n"
       "  *--query-service=*) exit 1 ;;\n"
       "esac\nexit 0",
       "exit 1",
       {"--state", "--permanent --info-service=tarvo-gate-boxes",
        "--permanent --service=tarvo-gate-boxes --set-short=Tarvo gate boxes",
        "--permanent --service=tarvo-gate-boxes --get-ports",
        "--permanent --service=tarvo-gate-boxes --add-port=47001/tcp", "--get-default-zone", "--get-active-zones",
        "--permanent --zone=public --query-service=tarvo-gate-boxes",
        "--permanent --zone=public --remove-service=tarvo-gate-boxes", "--permanent --zone=public --list-rich-rules",
        "--permanent --zone=public --remove-rich-rule=rule family=\"ipv4\" source address=\"10.0.0.0/24\" service "
        "name=\"tarvo-gate-boxes\" accept",
        "--permanent --zone=public --add-rich-rule=rule family=\"ipv4\" source address=\"192.168.1.0/24\" service "
        "name=\"tarvo-gate-boxes\" accept",
        "--permanent --zone=public --add-rich-rule=rule family=\"ipv4\" source address=\"10.8.0.0/16\" service "
        "name=\"tarvo-gate-boxes\" accept",
        "--reload", "-j list ruleset"}},
      {"ufw",
       "exit 252",
       "if [ \"$*\" = 'status numbered' ]; then printf 'Status: active\\n[ 1] 47001/tcp  ALLOW IN  Anywhere  # "
       "Tarvo gate boxes\\n'; elif [ \"$1\" = status ]; then echo 'Status: active'; fi",
       {"--state", "status", "status numbered", "--force delete 1",
        "allow from 192.168.1.0/24 to any port 47001 proto tcp comment Tarvo gate boxes",
        "allow from 10.8.0.0/16 to any port 47001 proto tcp comment Tarvo gate boxes", "-j list ruleset"}},
  };
  // Each case gets fresh fake tools, so one case's scripts and log don't reach the next.
  for (const auto& c : cases) {
    FakeTools fake;
    fake.tool("firewall-cmd", c.firewall_cmd);
    fake.tool("ufw", c.ufw);
    fake.nft(R"({"nftables": []})");
    ASSERT_TRUE(platform::allow_inbound_tcp(relay::kBoxesRuleName, 47001, fake.runner(), networks).ok()) << c.kind;
    EXPECT_EQ(fake.calls(), c.calls) << c.kind;
  }

  // The script checks the networks again: one that is not a network stops
  // it before any tool is asked to change anything.
  FakeTools fake;
  fake.tool("firewall-cmd", "exit 0");
  fake.nft(R"({"nftables": []})");
  // Each bad value is appended after the valid networks, and the script is run directly through
  // the fake runner. It exits 1 and the log stays empty. Not even the --state query ran, so the
  // check comes before any tool.
  for (const char* bad : {"1.2.3.4/24 accept", "10.0.0.0", "10.0.0.0/8/8", "$(reboot)/8", "-/8"}) {
    auto command =
        platform::inbound_rule_command(relay::kBoxesRuleName, 47001, (fake.dir.path / "r").string(), networks);
    ASSERT_TRUE(command.ok());
    command->push_back(bad);
    auto ran = fake.runner()(*command);
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran->code, 1) << bad;
    EXPECT_TRUE(fake.calls().empty()) << bad;
  }
}

// A network namespace made for one test and removed after it.
struct Namespace {
  std::string name = "tarvo-fw-" + std::to_string(::getpid());
  bool made = false;
  Namespace() {
    made = std::system(("ip netns add " + name + " 2>/dev/null").c_str()) == 0 &&
           std::system(("ip netns exec " + name + " ip link set lo up").c_str()) == 0;
  }
  ~Namespace() { (void)std::system(("ip netns del " + name + " 2>/dev/null").c_str()); }
  // Loads an nft script from a batch file inside the namespace. It returns true when nft exits 0.
  bool nft(const std::string& script) const {
    TempDir dir;
    std::ofstream(dir.path / "batch") << script << "\n";
    return std::system(("ip netns exec " + name + " nft -f " + (dir.path / "batch").string()).c_str()) == 0;
  }
  // Running under ip netns exec means the script and every tool it calls see only the namespace's
  // rules.
  platform::ElevatedRunner runner() const {
    std::string ns = name;
    return [ns](const std::vector<std::string>& argv) {
      std::vector<std::string> wrapped{"ip", "netns", "exec", ns};
      wrapped.insert(wrapped.end(), argv.begin(), argv.end());
      return platform::run_elevated(wrapped);
    };
  }
  // The rules that carry a comment, as "{family} {table} {chain} {port}
  // {comment}", with " from {networks}" for a source set, in order.
  std::vector<std::string> named_rules() const {
    TempDir dir;
    auto out_file = dir.path / "ruleset.json";
    (void)std::system(("ip netns exec " + name + " nft -j list ruleset > " + out_file.string()).c_str());
    std::vector<std::string> rules;
    // Output that does not parse, such as an empty file when nft failed, gives no rules.
    auto doc = json::parse(read_file(out_file), nullptr, false);
    if (doc.is_discarded()) return rules;
    for (auto& item : doc["nftables"]) {
      if (!item.contains("rule") || !item["rule"].contains("comment")) continue;
      auto& rule = item["rule"];
      int port = -1;
      std::string from;
      for (auto& e : rule["expr"]) {
        if (!e.contains("match")) continue;
        auto& right = e["match"]["right"];
        if (right.is_number_integer()) port = right.get<int>();
        else if (right.is_object())
          for (auto& item : right.contains("set") ? right["set"] : json::array({right}))
            from += (from.empty() ? " from " : ",") + item["prefix"]["addr"].get<std::string>() + "/" +
                    std::to_string(item["prefix"]["len"].get<int>());
      }
      rules.push_back(rule["family"].get<std::string>() + " " + rule["table"].get<std::string>() + " " +
                      rule["chain"].get<std::string>() + " " + std::to_string(port) + " " +
                      rule["comment"].get<std::string>() + from);
    }
    return rules;
  }
  // Whether a TCP connection to a listener on `to`:`port` inside the
  // namespace, from the address `from`, is established within half a second.
  bool connects(std::uint16_t port, const char* to = "127.0.0.1", const char* from = nullptr) const {
    bool connected = false;
    // The work runs in its own thread because setns moves only the calling thread into the
    // namespace. The test's thread keeps its own network, and the joined thread ends with the
    // change.
    std::thread t([&] {
      // If the namespace can't be opened or entered, connected stays false.
      int ns = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
        if (ns >= 0) ::close(ns);
        return;
      }
      ::close(ns);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      ::inet_pton(AF_INET, to, &addr.sin_addr);
      int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int one = 1;
      ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 4) == 0) {
        // The client is non-blocking, so connect returns at once and poll bounds the wait.
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Binding the client to from chooses the source address the input chain sees. Any address
        // of the namespace can be used.
        if (from) {
          sockaddr_in local{};
          local.sin_family = AF_INET;
          ::inet_pton(AF_INET, from, &local.sin_addr);
          ::bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        int rc = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc == 0) connected = true;
        else if (errno == EINPROGRESS) {
          pollfd p{client, POLLOUT, 0};
          int error = 0;
          socklen_t len = sizeof error;
          connected =
              ::poll(&p, 1, 500) == 1 && ::getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        ::close(client);
      }
      ::close(listener);
    });
    t.join();
    return connected;
  }
};

// Namespaces and nft need root, and both tools must be on PATH.
bool can_use_namespaces() {
  return ::geteuid() == 0 && std::system("command -v nft >/dev/null && command -v ip >/dev/null") == 0;
}

// The site's table drops new connections and ends with a counter drop. A drop in any input chain
// is final, so an accept in another table could not win. The rule must go into the site's chain,
// which named_rules confirms.
TEST(FirewallRules, TheRuleOpensThePortPastAnotherTablesDrop) {
  if (!can_use_namespaces()) GTEST_SKIP() << "needs root, nft and ip";
  Namespace ns;
  if (!ns.made) GTEST_SKIP() << "network namespaces are not available";
  // The site's own firewall: answers to our connections pass, new ones are dropped.
  ASSERT_TRUE(
      ns.nft("table inet site {\n chain input {\n  type filter hook input priority filter; policy drop;\n"
             "  ct state established,related accept\n  counter drop\n }\n}"));
  ASSERT_FALSE(ns.connects(5005)) << "the site's table lets the port through already";

  TestApp t;
  t.app->manage(services(ns.runner(), {"10.77.0.0/24"}));
  auto opened = *t.call("relay_allow_firewall", {{"port", 5005}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_TRUE(ns.connects(5005));
  EXPECT_EQ(ns.named_rules(), (std::vector<std::string>{"inet site input 5005 Tarvo fingerprint terminals"}));

  // The port moves: the rule of that name is replaced, the other one stays.
  ASSERT_TRUE(t.call("boxes_allow_firewall", {{"port", 47001}})->ok);
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5006}})->ok);
  // The relay's rule now holds only 5006, and the boxes' rule keeps its source set. 5006 connects,
  // and 5005 is dropped again.
  EXPECT_EQ(ns.named_rules(), (std::vector<std::string>{"inet site input 5006 Tarvo fingerprint terminals",
                                                        "inet site input 47001 Tarvo gate boxes from 10.77.0.0/24"}));
  EXPECT_TRUE(ns.connects(5006));
  EXPECT_FALSE(ns.connects(5005));
}

TEST(FirewallRules, TheBoxesRuleAdmitsTheLocalNetworkOnly) {
  if (!can_use_namespaces()) GTEST_SKIP() << "needs root, nft and ip";
  Namespace ns;
  if (!ns.made) GTEST_SKIP() << "network namespaces are not available";
  // The gym's network on one adapter, another network on a second one (the
  // two ends of a veth pair).
  const std::string in = "ip netns exec " + ns.name + " ";
  for (const char* step : {"ip link add lan0 type veth peer name wan0", "ip addr add 10.77.0.1/24 dev lan0",
                           "ip addr add 198.51.100.1/24 dev wan0", "ip link set lan0 up", "ip link set wan0 up"})
    if (std::system((in + step + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no veth interfaces: " << step;
  // Two site tables: an inet one with a drop policy after established traffic, and an ip6 one with
  // a bare drop policy.
  ASSERT_TRUE(
      ns.nft("table inet site {\n chain input {\n  type filter hook input priority filter; policy drop;\n"
             "  ct state established,related accept\n }\n}\n"
             "table ip6 site6 {\n chain input {\n  type filter hook input priority filter; policy drop;\n }\n}"));
  // Before any rule, even a client from the gym's network is dropped.
  ASSERT_FALSE(ns.connects(47001, "10.77.0.1", "10.77.0.1"));

  TestApp t;
  t.app->manage(services(ns.runner(), {"10.77.0.0/24"}));
  auto opened = *t.call("boxes_allow_firewall", {{"port", 47001}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_TRUE(ns.connects(47001, "10.77.0.1", "10.77.0.1"));      // a box of the gym's network
  EXPECT_FALSE(ns.connects(47001, "10.77.0.1", "198.51.100.1"));  // anyone else
  // The terminals' rule still admits every source, in both tables.
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5005}})->ok);
  EXPECT_TRUE(ns.connects(5005, "10.77.0.1", "198.51.100.1"));
  // The relay's rule lands in both site tables. The boxes' rule, limited to its IPv4 network,
  // lands only in the inet one.
  EXPECT_EQ(ns.named_rules(), (std::vector<std::string>{"inet site input 5005 Tarvo fingerprint terminals",
                                                        "inet site input 47001 Tarvo gate boxes from 10.77.0.0/24",
                                                        "ip6 site6 input 5005 Tarvo fingerprint terminals"}));
}

// With no other firewall, the rules go into an inet table named tarvo, one chain per rule name.
// Moving the relay from 5005 to 5006 replaces its rule there.
TEST(FirewallRules, WithoutAnotherFirewallTheRuleLivesInOurOwnTable) {
  if (!can_use_namespaces()) GTEST_SKIP() << "needs root, nft and ip";
  Namespace ns;
  if (!ns.made) GTEST_SKIP() << "network namespaces are not available";
  TestApp t;
  t.app->manage(services(ns.runner(), {"10.77.0.0/24", "192.168.0.0/16"}));
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5005}})->ok);
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5006}})->ok);
  EXPECT_EQ(ns.named_rules(),
            (std::vector<std::string>{"inet tarvo tarvo_fingerprint_terminals 5006 Tarvo fingerprint terminals"}));
  // The boxes' rule, limited to the networks, passes the check of the
  // resulting ruleset too.
  auto boxes = *t.call("boxes_allow_firewall", {{"port", 47001}});
  ASSERT_TRUE(boxes.ok) << boxes.value;
  EXPECT_EQ(ns.named_rules(),
            (std::vector<std::string>{
                "inet tarvo tarvo_fingerprint_terminals 5006 Tarvo fingerprint terminals",
                "inet tarvo tarvo_gate_boxes 47001 Tarvo gate boxes from 10.77.0.0/24,192.168.0.0/16"}));

  // A firewall that appears later gets the rule; the one in our table goes.
  ASSERT_TRUE(
      ns.nft("table ip site {\n chain input {\n  type filter hook input priority filter; policy drop;\n"
             "  ct state established,related accept\n }\n}"));
  ASSERT_TRUE(t.call("relay_allow_firewall", {{"port", 5007}})->ok);
  // Only the relay's rule moved. The boxes' rule, not asked for again, keeps its chain in the
  // tarvo table.
  EXPECT_EQ(ns.named_rules(), (std::vector<std::string>{
                                  "inet tarvo tarvo_gate_boxes 47001 Tarvo gate boxes from 10.77.0.0/24,192.168.0.0/16",
                                  "ip site input 5007 Tarvo fingerprint terminals"}));
  EXPECT_TRUE(ns.connects(5007));
}

}  // namespace
}  // namespace tarvo
