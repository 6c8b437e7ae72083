/*
 * Runs external programs for the network code. run_captured spawns one with stdin on /dev/null,
 * reads its stdout (and stderr when asked) through pipes until they close or the time limit runs
 * out, then kills the child if needed and reaps it. start_detached launches a program and lets a
 * detached thread reap it. find_program and program_dirs locate executables along PATH plus the
 * sbin folders, and dhcp_client_pids scans /proc for client processes that name an interface.
 * wait_child turns a wait status into the one exit code both spawners report.
 */
#include "platform/linux/network_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace tarvo::platform::net {
namespace {

using Clock = std::chrono::steady_clock;

std::string sys_text(int code) { return std::strerror(code); }

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Reaps pid, retrying on EINTR, and folds the status into one code: the exit status, or 128 plus
// the signal, e.g. 137 for SIGKILL; -1 when waitpid fails.
int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Pointers into argv's own strings, ending in the null that posix_spawnp needs; they stay valid
// only while argv is unchanged, which is why callers spawn from a local copy.
std::vector<char*> raw_argv(std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  return raw;
}

}  // namespace

Result<Captured> run_captured(const std::vector<std::string>& argv_in, std::chrono::milliseconds limit,
                              bool capture_err) {
  if (argv_in.empty()) return err("nothing to run");
  auto argv = argv_in;
  int out_pipe[2], err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(sys_text(errno));
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (capture_err && ::pipe2(err_pipe, O_CLOEXEC) != 0) return err(sys_text(errno));
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a child that reads it sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  if (capture_err) posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // The child starts with no blocked signals and SIGPIPE at its default action, whatever this
  // process has set.
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t dfl;
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  auto raw = raw_argv(argv);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, raw[0], &actions, &attr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return err(argv[0] + ": " + sys_text(rc));
  // The parent's write ends must close here, or the pipes never report end of file; the pipes are
  // close-on-exec, so the child keeps only its dup2 copies.
  out_w.reset();
  err_w.reset();

  Captured result;
  auto deadline = Clock::now() + limit;
  char buf[4096];
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2];
    int n = 0;
    if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
    if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
    int ready = ::poll(fds, n, static_cast<int>(left));
    // An interrupted poll goes round again with the time left; any other poll failure stops
    // reading and moves on to waiting.
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (!fds[i].revents) continue;
      bool is_out = fds[i].fd == out_r.fd;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) (is_out ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR) (is_out ? out_r : err_r).reset();
    }
  }
  if (!result.timed_out) {
    // Output closed: the child is ending; it still gets the rest of the limit.
    for (;;) {
      int status = 0;
      // Checks every 5 ms without blocking, so a child that closed its output but keeps running is
      // still killed at the deadline.
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
      }
      if (done < 0 && errno != EINTR) return err(std::string("waitpid: ") + sys_text(errno));
      if (Clock::now() >= deadline) {
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Reached only after a kill; this blocking wait reaps the child, and its code is 137 unless it
  // exited before the signal arrived.
  result.code = wait_child(pid);
  return result;
}

// Starts a program with stdin on /dev/null and returns without waiting for it; stdout and stderr
// are inherited, and a detached thread reaps the child so it leaves no zombie.
Result<void> start_detached(const std::vector<std::string>& argv_in) {
  if (argv_in.empty()) return err("nothing to run");
  auto argv = argv_in;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  auto raw = raw_argv(argv);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return err(argv[0] + ": " + sys_text(rc));
  std::thread([pid] { wait_child(pid); }).detach();
  return {};
}

// Returns the first dirs entry holding a regular file the real user may execute; directories and
// non-executable files are skipped.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::vector<std::filesystem::path>& dirs) {
  for (const auto& dir : dirs) {
    auto candidate = dir / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Splits PATH on ':' and skips empty entries, then appends /usr/sbin and /sbin even if PATH has
// them. E.g. "/bin::/usr/bin:" gives /bin, /usr/bin, /usr/sbin, /sbin.
std::vector<std::filesystem::path> program_dirs() {
  std::vector<std::filesystem::path> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    std::size_t start = 0;
    while (start <= all.size()) {
      auto end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) dirs.emplace_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  dirs.emplace_back("/usr/sbin");
  dirs.emplace_back("/sbin");
  return dirs;
}

}  // namespace tarvo::platform::net

namespace tarvo::platform::net {

// Scans /proc for processes whose comm is in kDhcpClients and whose command line has interface as
// any argument after the program name; returns their pids in ascending order, empty when /proc
// cannot be read.
std::vector<int> dhcp_client_pids(const std::string& interface) {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm_file(entry.path() / "comm");
    std::string comm;
    std::getline(comm_file, comm);
    bool known = false;
    for (const char* client : kDhcpClients) known = known || comm == client;
    if (!known) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string arg;
    bool first = true;
    while (std::getline(cmdline, arg, '\0')) {
      if (!first && arg == interface) {
        pids.push_back(std::stoi(name));
        break;
      }
      first = false;
    }
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace tarvo::platform::net
