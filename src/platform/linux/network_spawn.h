// Short-lived helper programs of the network checks and fixes (ping, ip,
// the settings applications): started with an empty standard input, their
// output captured, and killed when they outlast their time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform::net {

struct Captured {
  int code = -1;           // the exit code; 128 + the signal when a signal ended it
  bool timed_out = false;  // killed at the time limit
  std::string out;         // standard output
  std::string err;         // standard error, when captured
};

// Runs `argv` (argv[0] searched on PATH unless it holds a '/') and waits for
// it, at most `limit`. Fails with the system's text when it can't start.
Result<Captured> run_captured(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                              bool capture_err = false);

// Starts `argv` without waiting for it (it is reaped in the background).
Result<void> start_detached(const std::vector<std::string>& argv);

// The first executable file `name` in `dirs`.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::vector<std::filesystem::path>& dirs);

// The DHCP clients this program knows, in the order they are preferred.
inline constexpr const char* kDhcpClients[] = {"dhclient", "dhcpcd", "udhcpc"};

// Processes of a known DHCP client whose command line names `interface` as one
// of its arguments.
std::vector<int> dhcp_client_pids(const std::string& interface);

// PATH's folders, then /usr/sbin and /sbin (where iproute2 and the DHCP
// clients live, often missing from a user's PATH).
std::vector<std::filesystem::path> program_dirs();

}  // namespace tarvo::platform::net
