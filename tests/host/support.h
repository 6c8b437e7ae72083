// Helpers shared by the host suites: waiting for a condition, and finding the
// processes that belong to a test.
#pragma once

#include <sys/types.h>

#ifdef __linux__
#include <sys/prctl.h>
#include <unistd.h>
#endif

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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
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

// The whole of a file under /proc, or "" when the process it describes has
// ended meanwhile (reading a vanished process fails with ESRCH).
inline std::string read_proc(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  if (std::ferror(file)) text.clear();
  std::fclose(file);
  return text;
}

// The parent and state of a process from its stat line; nullopt once it has
// ended.
struct ProcStat {
  pid_t parent;
  char state;
};
inline std::optional<ProcStat> proc_stat(pid_t pid) {
  const std::string stat = read_proc("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return std::nullopt;
  ProcStat parsed{0, stat[close + 2]};
  parsed.parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
  return parsed;
}

// True when the process no longer exists or only its zombie is left.
inline bool process_gone(pid_t pid) {
  auto stat = proc_stat(pid);
  return !stat || stat->state == 'Z';
}

#ifdef __linux__
// The live processes this test started, directly or not. The test process is
// made a subreaper first, so that what a killed child left behind is still
// counted as this test's. Processes that end during the walk are skipped.
inline std::vector<pid_t> own_descendants() {
  static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)subreaper;
  std::map<pid_t, pid_t> parent_of;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc", ignored);
       !ignored && it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (auto stat = proc_stat(pid); stat && stat->state != 'Z') parent_of[pid] = stat->parent;
  }
  const pid_t self = ::getpid();
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parent_of) {
    pid_t up = parent;
    for (int depth = 0; depth < 64 && up > 1 && up != self; ++depth) {
      auto next = parent_of.find(up);
      if (next == parent_of.end()) break;
      up = next->second;
    }
    if (up == self) found.push_back(pid);
  }
  return found;
}
#else
// No process listing here: the suites that look for processes run on Linux.
inline std::vector<pid_t> own_descendants() { return {}; }
#endif

// The live processes this test started whose environment holds the entry
// `entry` ("NAME=value").
inline std::vector<pid_t> processes_with_env(const std::string& entry) {
  std::string needle = entry;
  needle.push_back('\0');
  std::vector<pid_t> found;
  for (pid_t pid : own_descendants()) {
    const std::string env = read_proc("/proc/" + std::to_string(pid) + "/environ");
    if (env.compare(0, needle.size(), needle) == 0 || env.find(std::string(1, '\0') + needle) != std::string::npos)
      found.push_back(pid);
  }
  return found;
}

// The arguments of a live process.
inline std::vector<std::string> process_arguments(pid_t pid) {
  std::string raw = read_proc("/proc/" + std::to_string(pid) + "/cmdline");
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
