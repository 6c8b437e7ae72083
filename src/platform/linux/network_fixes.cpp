// The elevated half of the network platform. Each fix is one POSIX shell
// script run elevated as `sh -c SCRIPT tarvo-fix ARG...`: the script text is
// fixed, the adapter and address arrive as $1, $2, ... and every failing step
// ends it with exit code 1. A dismissed prompt is told apart by the elevation
// layer, not by the exit code.
#include <algorithm>

#include "platform/linux/network_spawn.h"
#include "platform/network.h"

namespace tarvo::platform {
namespace {

// The tools are looked for in the system folders first, also when the
// program's own PATH lacks them.
constexpr const char* kPrelude = "PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH\n";

// Starts DHCP client $1 for interface $2 in the background.
constexpr const char* kStartDhcp =
    "start_dhcp() {\n"
    "  case \"$1\" in\n"
    "    dhclient) dhclient -4 -nw \"$2\" ;;\n"
    "    dhcpcd) dhcpcd -4 -b \"$2\" ;;\n"
    "    udhcpc) udhcpc -b -i \"$2\" ;;\n"
    "    *) return 1 ;;\n"
    "  esac\n"
    "}\n";

// Builds the argv for sh -c: the script text follows the PATH prelude, "tarvo-fix" becomes $0 and
// args become $1, $2 and so on, so adapter names and addresses are never spliced into the script
// text.
Result<void> run_script(const std::string& body, std::vector<std::string> args, const ElevatedRunner& run) {
  std::vector<std::string> argv{"/bin/sh", "-c", std::string(kPrelude) + body, "tarvo-fix"};
  argv.insert(argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return run_elevated_step(argv, run);
}

// The first DHCP client installed, or empty.
std::string installed_dhcp_client() {
  // Returns the first kDhcpClients entry, in that list's order, found as an executable in the
  // program dirs.
  auto dirs = net::program_dirs();
  for (const char* client : net::kDhcpClients)
    if (net::find_program(client, dirs)) return client;
  return "";
}

}  // namespace

// Takes the link down and up again; the up step is skipped when the down step fails.
Result<void> restart_adapter(const std::string& adapter, const ElevatedRunner& run) {
  return run_script(
      "ip link set dev \"$1\" down || exit 1\n"
      "ip link set dev \"$1\" up || exit 1\n",
      {adapter}, run);
}

Result<void> add_static_address(const std::string& adapter, const std::string& address, unsigned prefix,
                                const ElevatedRunner& run) {
  return run_script(
      "ip link show dev \"$1\" >/dev/null || exit 1\n"
      "for a in $(ip -4 -o addr show dev \"$1\" | awk '{print $4}'); do\n"
      "  case \"$a\" in 169.254.*) ip -4 addr del \"$a\" dev \"$1\" 2>/dev/null ;; esac\n"
      "done\n"
      "ip -4 addr add \"$2/$3\" dev \"$1\" || exit 1\n",
      {adapter, address, std::to_string(prefix)}, run);
}

Result<void> keep_address(const std::string& adapter, const std::string& address, unsigned prefix,
                          const ElevatedRunner& run) {
  // Script arguments: adapter, address, prefix, client name (empty when none is installed), then
  // each pid of a DHCP client naming this adapter, read as "$@" after shift 4.
  std::vector<std::string> args{adapter, address, std::to_string(prefix), installed_dhcp_client()};
  for (int pid : net::dhcp_client_pids(adapter)) args.push_back(std::to_string(pid));
  // The lowest-metric default gateway is read before the route deletions remove it, and re-added
  // unless none was found or it is 0.0.0.0. Each client gets up to 50 checks 0.1 s apart, about 5
  // s, to exit; any failure after that restarts the client.
  return run_script(
      std::string(kStartDhcp) +
          "n=\"$1\"; a=\"$2\"; p=\"$3\"; client=\"$4\"; shift 4\n"
          "ip link show dev \"$n\" >/dev/null || exit 1\n"
          "gw=$(ip -4 route show default dev \"$n\" | awk '{g=\"\"; m=0; "
          "for (i = 1; i < NF; i++) { if ($i == \"via\") g = $(i+1); if ($i == \"metric\") m = $(i+1) + 0 } "
          "if (g != \"\" && (b == \"\" || m < b)) { b = m; best = g } } END { print best }')\n"
          "for pid in \"$@\"; do\n"
          "  kill \"$pid\" 2>/dev/null\n"
          "  i=0; while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
          "done\n"
          "fail() { start_dhcp \"$client\" \"$n\"; exit 1; }\n"
          "ip -4 addr flush dev \"$n\" || fail\n"
          "while ip -4 route del default dev \"$n\" 2>/dev/null; do :; done\n"
          "ip -4 addr add \"$a/$p\" dev \"$n\" || fail\n"
          "if [ -n \"$gw\" ] && [ \"$gw\" != 0.0.0.0 ]; then\n"
          "  ip -4 route add default via \"$gw\" dev \"$n\" || fail\n"
          "fi\n",
      std::move(args), run);
}

// The client is found before elevating, so a system without one fails with no prompt; addresses
// and default routes are cleared before the client starts.
Result<void> automatic_address(const std::string& adapter, const ElevatedRunner& run) {
  std::string client = installed_dhcp_client();
  if (client.empty()) return err("no DHCP client (dhclient, dhcpcd or udhcpc) is installed");
  return run_script(std::string(kStartDhcp) +
                        "ip link show dev \"$1\" >/dev/null || exit 1\n"
                        "ip -4 addr flush dev \"$1\" 2>/dev/null\n"
                        "while ip -4 route del default dev \"$1\" 2>/dev/null; do :; done\n"
                        "start_dhcp \"$2\" \"$1\" || exit 1\n",
                    {adapter, client}, run);
}

// Deletes every existing route to the single address, then adds one through this adapter with
// metric 1, so exactly one route to it remains.
Result<void> host_route(const std::string& adapter, const std::string& address, const ElevatedRunner& run) {
  return run_script(
      "ip link show dev \"$1\" >/dev/null || exit 1\n"
      "while ip -4 route del \"$2/32\" 2>/dev/null; do :; done\n"
      "ip -4 route add \"$2/32\" dev \"$1\" metric 1 || exit 1\n",
      {adapter, address}, run);
}

// Starts the first installed candidate for page; an unknown page has no candidates and ends in the
// error. Only that first program is tried: its start result is returned even when starting it
// fails.
Result<void> open_settings_page(const std::string& page, const std::vector<std::filesystem::path>& dirs) {
  struct Candidate {
    const char* program;
    const char* argument;  // null: none
  };
  std::vector<Candidate> candidates;
  if (page == "dateandtime") candidates = {{"gnome-control-center", "datetime"}, {"systemsettings", "kcm_clock"}};
  else if (page == "printers")
    candidates = {{"gnome-control-center", "printers"},
                  {"systemsettings", "kcm_printer_manager"},
                  {"system-config-printer", nullptr}};
  else if (page == "network-status")
    candidates = {{"gnome-control-center", "network"},
                  {"systemsettings", "kcm_networkmanagement"},
                  {"nm-connection-editor", nullptr}};
  // An empty dirs means the PATH directories plus the sbin folders.
  const auto where = dirs.empty() ? net::program_dirs() : dirs;
  for (const auto& c : candidates) {
    auto program = net::find_program(c.program, where);
    if (!program) continue;
    std::vector<std::string> argv{program->string()};
    if (c.argument) argv.emplace_back(c.argument);
    return net::start_detached(argv);
  }
  return err("no settings application for " + page + " on this desktop");
}

}  // namespace tarvo::platform
