/*
 * Adds an inbound TCP allow rule through whichever firewall tool is active, then checks an
 * nftables JSON dump to see whether an input chain would still drop the connection.
 * inbound_rule_command checks the rule name and the source networks and builds a shell command
 * around a script that tries firewalld, then ufw, then plain nft, and then writes the ruleset
 * report. allow_inbound_tcp runs that command elevated inside a private folder, reads the report,
 * and passes it to blocking_chain. blocking_chain indexes chains and rules and simulates a new
 * connection through each IPv4 input filter base chain, using run_chain and judge_match. Every
 * judgement has three values, so anything the simulator can't read gives unknown instead of a
 * false report of a block.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/common/ipv4_cidr.h"
#include "platform/elevation.h"
#include "platform/firewall.h"
#include "platform/linux/private_dir.h"

namespace tarvo::platform {
namespace {

// $1 rule name, $2 port, $3 report file, $4 our chain, $5 firewalld service,
// then the source networks the rule is limited to (none: every source).
// The system folders come after the caller's PATH, so that the tools are
// found also when the program's own PATH lacks them.
constexpr const char* kRuleScript = R"SH(PATH=$PATH:/usr/sbin:/usr/bin:/sbin:/bin
name=$1 port=$2 report=$3 chain=$4 svc=$5
shift 5
# The networks were checked by the program; checked again here, since they
# are written into firewall rules: digits and dots, one slash, nothing else.
for net in "$@"; do
  case $net in
    *[!0-9./]* | */*/* | /* | */) exit 1 ;;
    */*) ;;
    *) exit 1 ;;
  esac
done
if command -v firewall-cmd >/dev/null 2>&1 && firewall-cmd --state >/dev/null 2>&1; then
  fw() { firewall-cmd --permanent "$@"; }
  fw --info-service="$svc" >/dev/null 2>&1 || fw --new-service="$svc" >/dev/null || exit 1
  fw --service="$svc" --set-short="$name" >/dev/null || exit 1
  for p in $(fw --service="$svc" --get-ports); do
    fw --service="$svc" --remove-port="$p" >/dev/null || exit 1
  done
  fw --service="$svc" --add-port="$port/tcp" >/dev/null || exit 1
  # Enabled in the default zone and in every zone that holds an interface or
  # a source now, each zone once.
  zones=$( (firewall-cmd --get-default-zone; firewall-cmd --get-active-zones) 2>/dev/null |
    awk '!/^[ \t]/ && NF && !seen[$1]++ { print $1 }')
  for z in $zones; do
    if [ $# -eq 0 ]; then
      fw --zone="$z" --query-service="$svc" >/dev/null 2>&1 || fw --zone="$z" --add-service="$svc" >/dev/null || exit 1
    else
      # Only from the networks: not the service for the whole zone, but one
      # rich rule per network, replacing those of earlier runs.
      if fw --zone="$z" --query-service="$svc" >/dev/null 2>&1; then
        fw --zone="$z" --remove-service="$svc" >/dev/null || exit 1
      fi
      rich=$(fw --zone="$z" --list-rich-rules) || exit 1
      printf '%s\n' "$rich" | while IFS= read -r rule; do
        case $rule in
          *"service name=\"$svc\""*) fw --zone="$z" --remove-rich-rule="$rule" >/dev/null || exit 1 ;;
        esac
      done || exit 1
      for net in "$@"; do
        fw --zone="$z" --add-rich-rule="rule family=\"ipv4\" source address=\"$net\" service name=\"$svc\" accept" \
          >/dev/null || exit 1
      done
    fi
  done
  firewall-cmd --reload >/dev/null || exit 1
elif command -v ufw >/dev/null 2>&1 && ufw status 2>/dev/null | grep -q '^Status: active'; then
  # Rule numbers shift on deletion: the highest goes first.
  listed=$(ufw status numbered) || exit 1
  for n in $(printf '%s\n' "$listed" | awk -v c="# $name" '
      substr($0, length($0) - length(c) + 1) == c && match($0, /^\[ *[0-9]+\]/) {
        s = substr($0, RSTART + 1, RLENGTH - 2); gsub(/ /, "", s); print s }' | sort -rn); do
    ufw --force delete "$n" >/dev/null || exit 1
  done
  if [ $# -eq 0 ]; then
    ufw allow "$port/tcp" comment "$name" >/dev/null || exit 1
  else
    for net in "$@"; do
      ufw allow from "$net" to any port "$port" proto tcp comment "$name" >/dev/null || exit 1
    done
  fi
else
  command -v nft >/dev/null 2>&1 || exit 1
  # The source condition: an IPv4 address set, which ip6 tables can't hold.
  from=
  [ $# -gt 0 ] && from="ip saddr { $(IFS=,; printf '%s' "$*") } "
  listed=$(nft -a list ruleset) || exit 1
  batch=$(printf '%s\n' "$listed" | awk -v n="$name" -v p="$port" -v own="tarvo" -v from="$from" '
      $1 == "table" { fam = $2; tbl = $3; next }
      $1 == "chain" { ch = $2; next }
      $1 == "type" && $2 == "filter" && $3 == "hook" && $4 == "input" {
        if ((fam == "ip" || (fam == "ip6" && from == "") || fam == "inet") && !(fam == "inet" && tbl == own))
          print "insert rule " fam " " tbl " " ch " " from "tcp dport " p " accept comment \"" n "\""
        next }
      index($0, "comment \"" n "\" # handle ") { print "delete rule " fam " " tbl " " ch " handle " $NF }')
  case "$batch" in
    *"insert rule"*) ;;
    *) batch="$batch
add table inet tarvo
add chain inet tarvo $chain { type filter hook input priority filter ; policy accept ; }
flush chain inet tarvo $chain
add rule inet tarvo $chain ${from}tcp dport $port accept comment \"$name\"" ;;
  esac
  printf '%s\n' "$batch" | nft -f - || exit 1
fi
# The report is created anew (noclobber), never written through a planted name.
if command -v nft >/dev/null 2>&1; then
  set -C
  nft -j list ruleset > "$report" 2>/dev/null || rm -f "$report"
fi
exit 0
)SH";

using cidr::address_text;
using cidr::mask_of;
using cidr::Network;
using cidr::parse_address;
using cidr::parse_cidr;
using cidr::sample_host;

// ---- judging the ruleset ----

enum class Truth { yes, no, unknown };
// fall_through means the chain ran out or returned without a verdict, so whoever called it carries
// on.
enum class Verdict { accept, drop, fall_through, unknown };

// True when the integer port equals `right`, lies inside an inclusive range, or is in an anonymous
// set (checked recursively). Any string gives false.
bool number_in(const json& right, long port) {
  if (right.is_number_integer()) return right.get<long>() == port;
  if (right.is_object() && right.contains("range") && right["range"].is_array() && right["range"].size() == 2 &&
      right["range"][0].is_number_integer() && right["range"][1].is_number_integer())
    return right["range"][0].get<long>() <= port && port <= right["range"][1].get<long>();
  if (right.is_object() && right.contains("set") && right["set"].is_array()) {
    for (const auto& item : right["set"])
      if (number_in(item, port)) return true;
  }
  return false;
}

// The names a right-hand side holds ("tcp", ["new", "untracked"], {"set": [...]}).
std::vector<std::string> names_in(const json& right) {
  // A bare string gives that one name. An array, or {"set": array}, gives its string items. Every
  // other item or shape is dropped.
  std::vector<std::string> out;
  if (right.is_string()) out.push_back(right.get<std::string>());
  const json* list = &right;
  if (right.is_object() && right.contains("set")) list = &right["set"];
  if (list->is_array())
    for (const auto& item : *list)
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// The comparison is exact and case-sensitive.
bool holds(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names)
    if (n == name) return true;
  return false;
}

// Whether `right` (an address, a prefix, a range, or an anonymous set of
// them) holds the address `a`; unknown for anything else (a named set, ...).
Truth address_in(const json& right, std::uint32_t a) {
  // Non-string values and text that won't parse become nullopt, and every branch below turns
  // nullopt into unknown.
  auto address = [](const json& v) { return v.is_string() ? parse_address(v.get<std::string>()) : std::nullopt; };
  if (right.is_string()) {
    auto b = address(right);
    return !b ? Truth::unknown : *b == a ? Truth::yes : Truth::no;
  }
  if (!right.is_object()) return Truth::unknown;
  if (right.contains("prefix") && right["prefix"].is_object()) {
    const auto& prefix = right["prefix"];
    auto b = address(prefix.value("addr", json()));
    const auto& length = prefix.value("len", json());
    // A missing address, or a length that is not an integer from 0 to 32, can't be judged.
    if (!b || !length.is_number_integer() || length.get<int>() < 0 || length.get<int>() > 32) return Truth::unknown;
    int n = length.get<int>();
    return (a & mask_of(n)) == (*b & mask_of(n)) ? Truth::yes : Truth::no;
  }
  if (right.contains("range") && right["range"].is_array() && right["range"].size() == 2) {
    auto low = address(right["range"][0]), high = address(right["range"][1]);
    if (!low || !high) return Truth::unknown;
    // Both ends of the range are included.
    return *low <= a && a <= *high ? Truth::yes : Truth::no;
  }
  if (right.contains("set") && right["set"].is_array()) {
    // One yes answers at once. Otherwise a single unknown item makes the whole answer unknown,
    // since that item might have held the address.
    bool uncertain = false;
    for (const auto& item : right["set"]) {
      Truth t = address_in(item, a);
      if (t == Truth::yes) return Truth::yes;
      if (t == Truth::unknown) uncertain = true;
    }
    return uncertain ? Truth::unknown : Truth::no;
  }
  return Truth::unknown;
}

// Whether a match expression holds for a new IPv4 TCP connection to `port`
// from another machine (at `source`, when known).
Truth judge_match(const json& match, long port, std::optional<std::uint32_t> source) {
  if (!match.is_object()) return Truth::unknown;
  const json& left = match.value("left", json());
  const json& right = match.value("right", json());
  std::string op = match.value("op", "==");
  // "in" counts the same as "==". Only "!=" flips the result.
  bool negated = op == "!=";
  if (op != "==" && op != "!=" && op != "in") return Truth::unknown;
  // Applies the negation: under "!=", a destination-port match that holds gives no.
  auto result = [&](bool holds_) { return (holds_ != negated) ? Truth::yes : Truth::no; };

  if (left.contains("payload") && left["payload"].is_object()) {
    const auto& payload = left["payload"];
    std::string protocol = payload.value("protocol", "");
    std::string field = payload.value("field", "");
    // "th" is the transport-header form, and for the simulated TCP packet it compares the
    // destination port just like "tcp".
    if ((protocol == "tcp" || protocol == "th") && field == "dport") return result(number_in(right, port));
    if (protocol == "ip" && field == "protocol") return result(holds(names_in(right), "tcp"));
    // A source address is judged only when one was given. Without it, saddr matches end as unknown
    // below.
    if (protocol == "ip" && field == "saddr" && source) {
      Truth in = address_in(right, *source);
      if (in == Truth::unknown) return Truth::unknown;
      return result(in == Truth::yes);
    }
    // An IPv4 TCP packet has none of these headers, so "==" on them fails and "!=" holds.
    if (protocol == "ip6" || protocol == "udp" || protocol == "icmp" || protocol == "icmpv6" || protocol == "sctp")
      return negated ? Truth::yes : Truth::no;  // fields of a packet this is not
    return Truth::unknown;
  }
  if (left.contains("meta") && left["meta"].is_object()) {
    std::string key = left["meta"].value("key", "");
    auto names = names_in(right);
    if (key == "l4proto") return result(holds(names, "tcp"));
    if (key == "nfproto") return result(holds(names, "ipv4"));
    // The connection is taken to come from another machine, so it never arrives on lo: "iif lo"
    // fails and "iif != lo" holds. Any other interface gives unknown.
    if ((key == "iif" || key == "iifname") && names.size() == 1 && names[0] == "lo") return result(false);
    return Truth::unknown;
  }
  if (left.contains("ct") && left["ct"].is_object() && left["ct"].value("key", "") == "state") {
    // The connection is new, so a state match holds only when its names include "new".
    // "established,related" alone fails.
    return result(holds(names_in(right), "new"));
  }
  return Truth::unknown;
}

// An index of an nftables listing: chains keyed by family, table and name, each holding pointers
// to its rule objects in listing order. The pointers point into the parsed ruleset, which must
// outlive the index.
struct Ruleset {
  struct Chain {
    std::string family, table, name, hook, type, policy;
    bool base = false;
    std::vector<const json*> rules;
  };
  std::map<std::string, Chain> chains;  // by "family table name"
  std::vector<std::string> order;

  // A chain object names itself with "name", and a rule names its chain with "chain", so both give
  // the same key, such as "inet filter input".
  static std::string key(const json& item) {
    return item.value("family", "") + " " + item.value("table", "") + " " +
           (item.contains("chain") ? item.value("chain", "") : item.value("name", ""));
  }
};

// Runs one chain's rules in order against the simulated packet and returns the verdict. A rule
// that might or might not apply is skipped but marks the chain as uncertain. After that, finish
// turns any verdict other than accept into unknown, because the skipped rule might have decided
// first.
Verdict run_chain(const Ruleset& set, const Ruleset::Chain& chain, long port, std::optional<std::uint32_t> source,
                  int depth) {
  // Nesting deeper than 16 jumps, such as chains that jump into each other, gives unknown instead
  // of endless recursion.
  if (depth > 16) return Verdict::unknown;
  bool uncertain = false;
  auto finish = [&](Verdict v) { return uncertain && v != Verdict::accept ? Verdict::unknown : v; };
  for (const json* rule : chain.rules) {
    // Starts at yes, so a rule with no conditions applies to every packet.
    Truth applies = Truth::yes;
    std::optional<Verdict> verdict;
    std::optional<std::string> target;
    bool is_goto = false;
    auto found = rule->find("expr");
    if (found == rule->end() || !found->is_array()) continue;
    for (const auto& expr : *found) {
      if (!expr.is_object() || expr.empty()) continue;
      // Each expression object has one key, which names its kind.
      const std::string& kind = expr.begin().key();
      if (kind == "match") {
        Truth t = judge_match(expr["match"], port, source);
        // A definite failure rules the rule out even after unknowns. An unknown can only lower
        // yes, never no.
        if (t == Truth::no) applies = Truth::no;
        else if (t == Truth::unknown && applies == Truth::yes) applies = Truth::unknown;
      } else if (kind == "accept") {
        verdict = Verdict::accept;
      } else if (kind == "drop" || kind == "reject") {
        verdict = Verdict::drop;
      } else if (kind == "return") {
        verdict = Verdict::fall_through;
      } else if (kind == "jump" || kind == "goto") {
        const auto& jump = expr[kind];
        target = jump.is_object() ? jump.value("target", "") : "";
        is_goto = kind == "goto";
      } else if (kind == "counter" || kind == "log" || kind == "limit" || kind == "quota") {
        // Statements that leave the packet's fate alone (a limit or quota is
        // a condition, but only one that can make a rule not apply).
        if (kind == "limit" || kind == "quota") applies = applies == Truth::yes ? Truth::unknown : applies;
      } else {
        // Anything else (sets, maps, marks, NAT, queue, ...) can't be judged.
        if (applies == Truth::yes) applies = Truth::unknown;
      }
      // Once a condition definitely fails, the later expressions can't matter.
      if (applies == Truth::no) break;
    }
    if (applies == Truth::no) continue;
    if (target) {
      // The target is looked up in the same family and table. A chain that isn't found gives
      // unknown.
      auto it = set.chains.find(chain.family + " " + chain.table + " " + *target);
      Verdict inner = it == set.chains.end() ? Verdict::unknown : run_chain(set, it->second, port, source, depth + 1);
      if (applies == Truth::unknown) {
        uncertain = true;
        continue;
      }
      // A jump's fall_through resumes this chain at the next rule. A goto doesn't come back, so
      // this chain ends with fall_through as well.
      if (inner == Verdict::fall_through) {
        if (is_goto) return finish(Verdict::fall_through);
        continue;
      }
      // An accept, drop or unknown from the target chain is final for this chain.
      return finish(inner);
    }
    if (!verdict) continue;
    if (applies == Truth::unknown) {
      uncertain = true;
      continue;
    }
    return finish(*verdict);
  }
  // A regular chain that runs out hands the packet back. A base chain ends with its policy, where
  // anything other than "drop" counts as accept.
  if (!chain.base) return finish(Verdict::fall_through);
  return finish(chain.policy == "drop" ? Verdict::drop : Verdict::accept);
}

}  // namespace

// Builds "address/prefix" texts for each IPv4 interface that is up and not loopback, then reduces
// them with networks_of. If getifaddrs fails, it passes on an empty list.
std::vector<std::string> local_ipv4_networks() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || !a->ifa_netmask || a->ifa_addr->sa_family != AF_INET) continue;
      if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
      auto address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
      auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
      addresses.push_back(address_text(address) + "/" + std::to_string(std::popcount(mask)));
    }
    ::freeifaddrs(list);
  }
  return networks_of(addresses);
}

Result<std::vector<std::string>> inbound_rule_command(std::string_view name, std::uint16_t port,
                                                      const std::string& report,
                                                      const std::vector<std::string>& sources) {
  // Names must be 1 to 100 bytes with no double quotes, backslashes or control characters, because
  // the script puts the name inside double-quoted rule comments.
  bool bad = name.empty() || name.size() > 100;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u == 0x7F) bad = true;
  }
  if (bad) return err("invalid rule name: " + std::string(name));
  // Under sh -c, "tarvo-firewall" becomes $0 and the next five items become $1 to $5, as the
  // script expects. The source networks are appended after them.
  std::vector<std::string> command{"/bin/sh",
                                   "-c",
                                   kRuleScript,
                                   "tarvo-firewall",
                                   std::string(name),
                                   std::to_string(port),
                                   report,
                                   firewall_chain(name),
                                   firewall_service(name)};
  for (const auto& source : sources) {
    // A source is accepted only if ipv4_network gives back exactly the same text, so only networks
    // already in that form reach the script.
    TRY(network, ipv4_network(source));
    if (network != source) return err("not an IPv4 network: " + source);
    command.push_back(std::move(network));
  }
  return command;
}

// Returns the key of the first IPv4-capable input filter base chain, in listing order, whose
// simulation ends in a definite drop. It gives nullopt when no chain does, when there is no
// "nftables" array, or when `source` doesn't parse.
std::optional<std::string> blocking_chain(const json& ruleset, std::uint16_t port, std::optional<std::string> source) {
  std::optional<std::uint32_t> from;
  if (source) {
    from = parse_address(*source);
    if (!from) return std::nullopt;
  }
  Ruleset set;
  auto all = ruleset.find("nftables");
  if (all == ruleset.end() || !all->is_array()) return std::nullopt;
  for (const auto& item : *all) {
    if (!item.is_object()) continue;
    if (item.contains("chain") && item["chain"].is_object()) {
      const auto& c = item["chain"];
      auto key = Ruleset::key(c);
      // The chain is created the first time its key appears. If it is listed again, its fields are
      // overwritten and its key is added to `order` once more.
      auto& chain = set.chains[key];
      chain.family = c.value("family", "");
      chain.table = c.value("table", "");
      chain.name = c.value("name", "");
      chain.base = c.contains("hook");
      chain.hook = c.value("hook", "");
      chain.type = c.value("type", "");
      chain.policy = c.value("policy", "accept");
      set.order.push_back(key);
    } else if (item.contains("rule") && item["rule"].is_object()) {
      // A rule is attached only if its chain was listed before it. Any other rule is ignored.
      auto it = set.chains.find(Ruleset::key(item["rule"]));
      if (it != set.chains.end()) it->second.rules.push_back(&item["rule"]);
    }
  }
  for (const auto& key : set.order) {
    const auto& chain = set.chains.at(key);
    // Only base chains on the input hook with the filter type are simulated. ip6 chains are
    // skipped because they can't see an IPv4 packet.
    if (!chain.base || chain.hook != "input" || chain.type != "filter") continue;
    if (chain.family != "ip" && chain.family != "inet") continue;
    if (run_chain(set, chain, port, from, 0) == Verdict::drop) return key;
  }
  return std::nullopt;
}

// Runs the rule script elevated, then checks its report. It fails naming any chain that still
// drops the port, and otherwise succeeds.
Result<void> allow_inbound_tcp(std::string_view name, std::uint16_t port, const ElevatedRunner& run,
                               const std::vector<std::string>& sources) {
  PrivateDir dir("tarvo-firewall");
  // The check treats an empty path as a folder that could not be made, and reports errno.
  if (dir.dir.empty()) return err(std::string("temporary folder: ") + std::strerror(errno));
  auto report = dir.dir / "ruleset.json";
  TRY(command, inbound_rule_command(name, port, report.string(), sources));
  TRY_VOID(run_elevated_step(command, run));
  std::ifstream in(report);
  // The script writes the report only when nft exists, and deletes it when the listing fails.
  if (!in) return {};  // no nft to ask: the firewall tool's own success is all there is
  std::stringstream text;
  text << in.rdbuf();
  json ruleset = json::parse(text.str(), nullptr, false);
  // An unreadable report is also taken as success, since nothing can be judged from it.
  if (ruleset.is_discarded()) return {};
  auto blocked = [&](std::optional<std::string> from) -> Result<void> {
    if (auto chain = blocking_chain(ruleset, port, std::move(from)))
      return err("failed (port " + std::to_string(port) + " is still blocked by " + *chain + ")");
    return {};
  };
  if (sources.empty()) return blocked(std::nullopt);
  // A rule for some networks is judged for a connection from each of them
  // (from anywhere else, a drop is what it is meant to leave in place).
  for (const auto& source : sources) TRY_VOID(blocked(address_text(sample_host(*parse_cidr(source)))));
  return {};
}

}  // namespace tarvo::platform
