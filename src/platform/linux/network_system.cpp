// The read-only half of the network platform: adapters, vendor processes,
// disk and firewall rule.
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include "platform/firewall.h"
#include "platform/linux/network_spawn.h"
#include "platform/network.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The wait limit for each ip and nft listing in this file. A tool that runs longer is killed and
// its listing counts as failed, so callers get an empty result instead of hanging.
constexpr milliseconds kToolLimit{5000};

// The JSON that an iproute2 listing prints, or an empty list.
json ip_json(const std::vector<std::string>& args) {
  // "-j" makes ip print JSON, and the caller's arguments follow: {"-4", "route", "show",
  // "default"} becomes `ip -j -4 route show default`.
  std::vector<std::string> argv{"ip", "-j"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = net::run_captured(argv, kToolLimit);
  // A tool that could not start, timed out or exited non-zero gives an empty array, so callers
  // loop over nothing instead of handling an error.
  if (!run || run->code != 0) return json::array();
  // Exceptions are turned off here. Malformed output gives a discarded value, which is not an
  // array, so it also ends as the empty list.
  json value = json::parse(run->out, nullptr, false);
  return value.is_array() ? value : json::array();
}

// Reads only the first line. A missing or unreadable file leaves the result empty, and callers
// take that as unknown.
std::string read_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// True only when the "flags" array holds exactly this string. A missing or non-array "flags"
// counts as the flag being absent.
bool has_flag(const json& link, const char* flag) {
  auto it = link.find("flags");
  if (it == link.end() || !it->is_array()) return false;
  return std::any_of(it->begin(), it->end(), [&](const json& f) { return f.is_string() && f == flag; });
}

// Gives an empty string for a missing key or a non-string value, so callers can test for emptiness
// instead of checking the type.
std::string text_of(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Searches anywhere in the text, ignoring case. The pattern is compiled again on every call.
bool matches(const std::string& text, const char* pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
}

// "1 Gbps", "2.5 Gbps", "100 Mbps"; empty when the kernel does not know.
std::string link_speed(const std::string& ifname) {
  // The kernel reports the speed in Mbps, as a single number.
  std::string raw = read_line(fs::path("/sys/class/net") / ifname / "speed");
  long mbps = -1;
  try {
    // std::stol throws on non-numeric text, and the catch swallows it. An empty or unreadable
    // value leaves -1.
    mbps = raw.empty() ? -1 : std::stol(raw);
  } catch (...) {
  }
  // Zero or a negative value, including the -1 for an unknown speed, gives the empty string.
  if (mbps <= 0) return "";
  if (mbps < 1000) return std::to_string(mbps) + " Mbps";
  std::string text = std::to_string(mbps / 1000);
  if (mbps % 1000) {
    // Adding 1000 and dropping the first digit pads the remainder to three digits, and trailing
    // zeros are then trimmed. 2500 gives "1500", then "500", then "5", so "2.5 Gbps". 10050 gives
    // "050", then "05", so "10.05 Gbps".
    std::string frac = std::to_string(1000 + mbps % 1000).substr(1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    text += "." + frac;
  }
  return text + " Gbps";
}

// "Disabled" means the UP flag is missing. The link is "Up" when the operational state is UP, or
// when it is UNKNOWN and LOWER_UP is set. Every other case is "Disconnected".
std::string status_of(const json& link) {
  if (!has_flag(link, "UP")) return "Disabled";
  std::string oper = text_of(link, "operstate");
  if (oper == "UP" || (oper == "UNKNOWN" && has_flag(link, "LOWER_UP"))) return "Up";
  return "Disconnected";
}

// The next hop of each interface's default route with the lowest metric.
std::map<std::string, std::string> gateways() {
  // For each device, holds the lowest metric seen so far and that route's gateway.
  std::map<std::string, std::pair<std::uint64_t, std::string>> best;
  for (const auto& route : ip_json({"-4", "route", "show", "default"})) {
    std::string dev = text_of(route, "dev"), via = text_of(route, "gateway");
    // Default routes without a device or without a gateway are skipped, so such devices get no
    // gateway.
    if (dev.empty() || via.empty()) continue;
    // A missing metric counts as 0 and so beats any metric that is listed. With metrics 100 and
    // 600 on one device, the gateway of the 100 route is kept. With equal metrics, the first one
    // listed stays.
    std::uint64_t metric = route.value("metric", std::uint64_t{0});
    auto it = best.find(dev);
    if (it == best.end() || metric < it->second.first) best[dev] = {metric, via};
  }
  std::map<std::string, std::string> out;
  // Drops the metrics, leaving a map from device to gateway.
  for (auto& [dev, entry] : best) out[dev] = entry.second;
  return out;
}

}  // namespace

// Joins three ip listings by interface name: links give status and kind, IPv4 addresses give the
// address list, and default routes give the gateway. A failed listing simply adds nothing.
json network_adapters() {
  json links = ip_json({"-d", "link", "show"});
  json addresses = ip_json({"-4", "addr", "show"});
  auto routes = gateways();
  std::map<std::string, json> ipv4_of;
  std::map<std::string, bool> dynamic_of;
  for (const auto& entry : addresses) {
    std::string name = text_of(entry, "ifname");
    json list = json::array();
    auto info = entry.find("addr_info");
    if (info != entry.end() && info->is_array())
      for (const auto& a : *info) {
        // Skips any entry whose family is not "inet", even though the listing already asked for
        // -4.
        if (text_of(a, "family") != "inet") continue;
        bool dhcp = a.value("dynamic", false);
        // An interface counts as dynamic when any one of its addresses is marked dynamic.
        dynamic_of[name] = dynamic_of[name] || dhcp;
        list.push_back(json{{"address", text_of(a, "local")}, {"prefix", a.value("prefixlen", 0)}, {"dhcp", dhcp}});
      }
    ipv4_of[name] = std::move(list);
  }

  json adapters = json::array();
  for (const auto& link : links) {
    std::string name = text_of(link, "ifname");
    if (name.empty()) continue;
    fs::path sys = fs::path("/sys/class/net") / name;
    std::error_code ec;
    // Only interfaces that have a "device" entry under /sys/class/net count as hardware. Any error
    // is kept in `ec` and reads as false.
    bool hardware = fs::exists(sys / "device", ec);
    std::string description;
    // The driver's name becomes the description. A failed read leaves it empty through `ec`.
    if (hardware) description = fs::read_symlink(sys / "device" / "driver", ec).filename().string();
    // The fallbacks, in order: the kernel's link kind from linkinfo, then the link type.
    if (description.empty() && link.contains("linkinfo")) description = text_of(link["linkinfo"], "info_kind");
    if (description.empty()) description = text_of(link, "link_type");
    // The device path is resolved under sysfs. The "/usb" test below looks for that folder in it.
    std::string device_path = hardware ? fs::canonical(sys / "device", ec).string() : std::string();
    bool wireless = fs::exists(sys / "wireless", ec) || fs::exists(sys / "phy80211", ec) ||
                    text_of(link, "link_type") == "ieee802.11" || matches(description, "Wi-?Fi|Wireless|WLAN|802\\.11");
    bool usb = device_path.find("/usb") != std::string::npos || matches(description, "USB");
    // Automatic when an address is marked dynamic, or when a known DHCP client's command line
    // names this interface.
    bool automatic = dynamic_of[name] || !net::dhcp_client_pids(name).empty();
    auto gw = routes.find(name);
    // An interface with no IPv4 listing gets an empty list. Using count() avoids adding an entry
    // to the map.
    json ipv4 = ipv4_of.count(name) ? ipv4_of[name] : json::array();
    adapters.push_back(json{{"name", name},
                            {"description", description},
                            {"status", status_of(link)},
                            {"speed", link_speed(name)},
                            {"hardware", hardware},
                            {"wireless", wireless},
                            {"usb", usb},
                            {"automatic", automatic},
                            {"gateway", gw == routes.end() ? std::string() : gw->second},
                            {"ipv4", std::move(ipv4)}});
  }
  return adapters;
}

namespace {

// The pid comes from the /proc folder's name, and the name from its comm file.
struct Process {
  int pid;
  std::string name;
};

// Scans /proc for processes whose comm name or executable path matches `pattern`, ignoring case,
// and returns them sorted by pid.
std::vector<Process> processes_matching(const std::string& pattern) {
  std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
  std::vector<Process> found;
  std::error_code ec;
  // If /proc can't be opened, `ec` is set and the loop runs over nothing.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto dir = entry.path().filename().string();
    // Only folder names made entirely of digits are processes. Names such as "self" are skipped.
    if (dir.empty() || dir.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name = read_line(entry.path() / "comm");
    std::error_code link_ec;
    // When the exe link can't be read, `link_ec` absorbs the error and only the comm name is
    // matched.
    std::string path = fs::read_symlink(entry.path() / "exe", link_ec).string();
    if (name.empty() && path.empty()) continue;  // ended meanwhile
    if (std::regex_search(name, re) || (!path.empty() && std::regex_search(path, re)))
      found.push_back({std::stoi(dir), name});
  }
  // Directory order is unspecified, so sorting by pid gives callers a fixed order.
  std::sort(found.begin(), found.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
  return found;
}

}  // namespace

json matching_processes(const std::string& pattern) {
  json list = json::array();
  for (auto& p : processes_matching(pattern)) list.push_back(json{{"pid", p.pid}, {"name", p.name}});
  return list;
}

// Sends SIGKILL to each match except this process and `keep`. The result of kill is ignored, so a
// process that has already ended is simply passed over.
void kill_matching_processes(const std::string& pattern, ProcessId keep) {
  const pid_t self = ::getpid();
  for (auto& p : processes_matching(pattern))
    if (p.pid != self && p.pid != keep) ::kill(p.pid, SIGKILL);
}

// Returns the free and total bytes of the filesystem that holds `folder`, plus its mount point, or
// null. A folder that does not exist yet is measured at its nearest existing ancestor.
json disk_usage(const fs::path& folder) {
  if (folder.empty()) return nullptr;
  std::error_code ec;
  fs::path at = fs::absolute(folder, ec);
  if (ec) return nullptr;
  // Climbs toward the root until a path exists: for "/data/new/sub" where only "/data" exists,
  // "/data" is measured. If even the root is missing, the result is null.
  while (!fs::exists(at, ec)) {
    if (!at.has_relative_path()) return nullptr;
    at = at.parent_path();
  }
  struct stat st {};
  struct statvfs vfs {};
  if (::stat(at.c_str(), &st) != 0 || ::statvfs(at.c_str(), &vfs) != 0) return nullptr;
  // The mount point: the highest folder above that is still on the same device.
  fs::path mount = fs::canonical(at, ec);
  if (ec) mount = at;
  // Stops at the first parent on another device. For "/home/user" with /home mounted separately,
  // "/home" matches but "/" does not, so "/home" is reported.
  while (mount.has_relative_path()) {
    struct stat up {};
    if (::stat(mount.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    mount = mount.parent_path();
  }
  auto bytes = [&](unsigned long long blocks) {
    // Both block counts are in units of f_frsize. f_bavail is the space left to unprivileged
    // users, so "free" leaves out blocks reserved for root.
    return static_cast<std::uint64_t>(blocks) * static_cast<std::uint64_t>(vfs.f_frsize);
  };
  return json{{"drive", mount.string()}, {"free", bytes(vfs.f_bavail)}, {"total", bytes(vfs.f_blocks)}};
}

namespace {

// A port match's right-hand side as nft -j writes it: a number, a range or a set.
std::string port_text(const json& right) {
  // A single port is written as its number.
  if (right.is_number_unsigned() || right.is_number_integer()) return std::to_string(right.get<long long>());
  if (right.is_string()) return right.get<std::string>();
  // A range becomes "80-90", and a set joins its items with commas: {"set": [22, {"range": [80,
  // 90]}]} gives "22,80-90". Any other shape gives "".
  if (right.is_object() && right.contains("range") && right["range"].is_array() && right["range"].size() == 2)
    return port_text(right["range"][0]) + "-" + port_text(right["range"][1]);
  if (right.is_object() && right.contains("set") && right["set"].is_array()) {
    std::string all;
    for (const auto& item : right["set"]) all += (all.empty() ? "" : ",") + port_text(item);
    return all;
  }
  return "";
}

}  // namespace

// The listeners' firewall rules are nftables rules in the program's own table
// carrying the rule's name as their comment; a rule counts when it accepts.
json firewall_rule(const std::string& rule_name) {
  // One entry per accepting rule, in ruleset order. A rule without a destination-port match adds
  // an empty string.
  json ports = json::array();
  bool rule = false;
  // If nft is missing, fails or times out, the answer is no rule and no ports.
  auto run = net::run_captured({"nft", "-j", "list", "ruleset"}, kToolLimit);
  if (run && run->code == 0) {
    json all = json::parse(run->out, nullptr, false);
    if (all.is_object() && all.contains("nftables") && all["nftables"].is_array())
      for (const auto& item : all["nftables"]) {
        if (!item.is_object() || !item.contains("rule")) continue;
        const json& r = item["rule"];
        // Only rules in the program's table whose comment equals the rule name exactly are
        // considered.
        if (text_of(r, "table") != kFirewallTable || text_of(r, "comment") != rule_name || !r.contains("expr") ||
            !r["expr"].is_array())
          continue;
        bool accepts = false;
        std::string port;
        for (const auto& e : r["expr"]) {
          // An accept anywhere in the rule counts, wherever it stands among the other expressions.
          if (e.contains("accept")) accepts = true;
          if (!e.contains("match")) continue;
          const json& m = e["match"];
          if (!m.contains("left") || !m["left"].contains("payload")) continue;
          const json& payload = m["left"]["payload"];
          // If a rule has several destination-port matches, the last one wins.
          if (text_of(payload, "field") == "dport" && m.contains("right")) port = port_text(m["right"]);
        }
        if (!accepts) continue;
        rule = true;
        ports.push_back(port);
      }
  }
  return json{{"rule", rule}, {"ports", std::move(ports)}};
}

}  // namespace tarvo::platform
