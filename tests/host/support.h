// Helpers shared by the host suites: waiting for a condition, and finding the
// processes that belong to a test.
#pragma once

#include <sys/types.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::testing {

// Polls `done` every 20 ms until it holds or `limit` has passed.
inline bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets (or, with nullptr, removes) an environment variable of this program.
inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");  // an empty value removes it
#else
  if (value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

// True once the process has ended and been waited for (on Windows: once it
// has ended).
inline bool process_reaped(long long pid) {
#ifdef _WIN32
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
#else
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
#endif
}

// True when the process no longer exists or only its zombie is left.
inline bool process_gone(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Live processes whose environment holds the entry `entry` ("NAME=value").
inline std::vector<pid_t> processes_with_env(const std::string& entry) {
  std::vector<pid_t> found;
  for (auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    if (process_gone(pid)) continue;
    std::string env = read_text(e.path() / "environ");
    std::string needle = entry;
    needle.push_back('\0');
    if (env.compare(0, needle.size(), needle) == 0 || env.find(std::string(1, '\0') + needle) != std::string::npos)
      found.push_back(pid);
  }
  return found;
}

// The arguments of a live process.
inline std::vector<std::string> process_arguments(pid_t pid) {
  std::string raw = read_text("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::string arg;
  for (char c : raw) {
    if (c) arg.push_back(c);
    else args.push_back(std::exchange(arg, {}));
  }
  return args;
}

// The PHP workers (built-in web servers, "-S") among `processes`; the
// supervisor's queue worker and scheduler runs are left out.
inline std::vector<pid_t> php_workers_among(const std::vector<pid_t>& processes) {
  std::vector<pid_t> workers;
  for (pid_t pid : processes) {
    auto args = process_arguments(pid);
    if (std::find(args.begin(), args.end(), "-S") != args.end()) workers.push_back(pid);
  }
  return workers;
}

}  // namespace tarvo::testing
