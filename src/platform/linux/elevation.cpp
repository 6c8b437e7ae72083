#include "platform/elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/private_dir.h"

extern char** environ;

namespace tarvo::platform {
namespace {

// Runs under the prompt program: $1 is the status file, the rest the command.
// The status is written only once the command ran, so its absence means the
// prompt never let it start. The file is created anew (noclobber): running
// as root, the wrapper never writes through a name planted in its place.
constexpr const char* kWrapper = "f=$1; shift; \"$@\"; s=$?; set -C; printf '%d' \"$s\" > \"$f\"; exit \"$s\"";

Result<int> spawn_and_wait(std::vector<std::string> command) {
  std::vector<char*> raw;
  for (auto& a : command) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ);
  if (rc != 0) return err(command[0] + ": " + std::strerror(rc));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return err(std::string("waitpid: ") + std::strerror(errno));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Result<ElevatedExit> run_elevated_with(std::string_view prompt, const std::vector<std::string>& argv) {
  if (argv.empty()) return err("nothing to run");
  if (prompt.empty()) {
    TRY(code, spawn_and_wait(argv));
    return ElevatedExit::exited(code);
  }
  PrivateDir status("tarvo-elevated");
  if (status.dir.empty()) return err(std::string("temporary folder: ") + std::strerror(errno));
  auto status_file = status.dir / "status";
  // The command's own "not found" must not read as a refusal either: the
  // wrapper's shell reports it as 127 in the status file.
  std::vector<std::string> command{std::string(prompt), "/bin/sh",           "-c", kWrapper,
                                   "tarvo-elevated",    status_file.string()};
  command.insert(command.end(), argv.begin(), argv.end());
  TRY(code, spawn_and_wait(std::move(command)));
  std::ifstream in(status_file);
  if (!in) {
    // Nothing ran. pkexec says 126 for a dismissed dialog and 127 for a
    // refused authorisation; anything else is the prompt program failing.
    if (code == 126 || code == 127) return ElevatedExit::refused();
    return err(std::string(prompt) + " failed (" + std::to_string(code) + ")");
  }
  int ran = 0;
  if (!(in >> ran)) return err(std::string(prompt) + ": unreadable exit status");
  return ElevatedExit::exited(ran);
}

Result<ElevatedExit> run_elevated(const std::vector<std::string>& argv) {
  return run_elevated_with(geteuid() == 0 ? "" : "pkexec", argv);
}

}  // namespace tarvo::platform
