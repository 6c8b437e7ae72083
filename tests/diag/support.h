// Helpers of the diagnostics tests: reading an -EncodedCommand back, network
// namespaces with a veth pair, and small servers.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diag/encoded_command.h"
#include "platform/elevation.h"
#include "platform/linux/network_spawn.h"

namespace tarvo::testing {

// A fresh temporary folder, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-diag-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline void write_file(const std::filesystem::path& p, const std::string& text, bool executable = false) {
  std::ofstream(p, std::ios::binary) << text;
  if (executable)
    std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                        std::filesystem::perms::others_exec);
}

// Runs a shell command and answers its standard output (exit code in `code`).
inline std::string shell(const std::string& command, int* code = nullptr) {
  auto run = platform::net::run_captured({"/bin/sh", "-c", command}, std::chrono::seconds(20));
  if (!run) throw std::runtime_error(run.error());
  if (code) *code = run->code;
  return run->out;
}

// A network namespace of the test's own with a veth pair (vt0, vt1) inside
// it; the machine's interfaces are never touched. Needs root and iproute2.
class NetNs {
 public:
  static std::optional<std::string> unavailable() {
    if (::geteuid() != 0) return "needs root to make a network namespace";
    if (!platform::net::find_program("ip", platform::net::program_dirs())) return "iproute2 (ip) is not installed";
    return std::nullopt;
  }

  NetNs() {
    static std::atomic<int> counter{0};
    name_ = "tarvo-diag-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int code = 0;
    shell("ip netns add " + name_ + " 2>&1", &code);
    if (code != 0) throw std::runtime_error("ip netns add failed");
    run("ip link add vt0 type veth peer name vt1 && ip link set vt0 up && ip link set vt1 up && ip link set lo up");
  }
  ~NetNs() { shell("ip netns del " + name_ + " 2>/dev/null"); }
  NetNs(const NetNs&) = delete;
  NetNs& operator=(const NetNs&) = delete;

  const std::string& name() const { return name_; }

  // Runs `command` inside the namespace; its output. Throws when it fails.
  std::string run(const std::string& command) const {
    int code = 0;
    auto out = shell("ip netns exec " + name_ + " sh -c '" + command + "' 2>&1", &code);
    if (code != 0) throw std::runtime_error(command + ": " + out);
    return out;
  }

  // An elevated runner whose commands run inside the namespace.
  platform::ElevatedRunner runner() const {
    std::string ns = name_;
    return [ns](const std::vector<std::string>& argv) {
      std::vector<std::string> inside{"ip", "netns", "exec", ns};
      inside.insert(inside.end(), argv.begin(), argv.end());
      return platform::run_elevated(inside);
    };
  }

  // Calls `f` on a thread that has entered the namespace (the programs it
  // starts run there too).
  template <class F>
  auto inside(F f) const -> decltype(f()) {
    std::optional<decltype(f())> result;
    std::string failure;
    std::thread t([&] {
      int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        failure = "setns failed";
        if (fd >= 0) ::close(fd);
        return;
      }
      ::close(fd);
      result.emplace(f());
    });
    t.join();
    if (!result) throw std::runtime_error(failure);
    return std::move(*result);
  }

 private:
  std::string name_;
};

}  // namespace tarvo::testing
