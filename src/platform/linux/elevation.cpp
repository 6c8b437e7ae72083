#include "platform/elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tarvo::platform {

Result<int> run_elevated(const std::vector<std::string>& argv) {
  if (argv.empty()) return err("nothing to run");
  bool via_pkexec = geteuid() != 0;
  std::vector<std::string> command;
  if (via_pkexec) command.push_back("pkexec");
  command.insert(command.end(), argv.begin(), argv.end());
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
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (via_pkexec && (code == 126 || code == 127)) return kElevationDeclined;
  return code;
}

Result<void> elevated_outcome(int exit_code) {
  if (exit_code == 0) return {};
  if (exit_code == kElevationDeclined) return err("canceled");
  return err("failed (" + std::to_string(exit_code) + ")");
}

Result<void> run_elevated_step(const std::vector<std::string>& argv, const ElevatedRunner& run) {
  TRY(code, run(argv));
  return elevated_outcome(code);
}

}  // namespace tarvo::platform
