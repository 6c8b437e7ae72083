// Child processes of the gym server role, started hidden and inside the
// program's kill-on-close group.
//
// Kill-on-close: every process started by `spawn_in_job`, and every process
// it starts in turn, ends when this program ends, however it ends (also by
// SIGKILL). On Linux a small helper process, forked once and kept for the
// rest of the run, starts the children: it is their parent and a child
// sub-reaper, so none of their descendants can leave its tree, and it kills
// the whole tree when its lifeline socket to the program reaches end of file,
// which the kernel causes when the program's process ends. The children
// have no controlling terminal (the helper runs in a session of its own).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

// What a child's standard stream is connected to.
enum class Stdio { null, piped };

// A process to start: program, arguments, working folder, environment and
// standard streams. The environment is the program's own with the listed
// changes applied in order.
struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  std::filesystem::path cwd;      // empty: the program's working folder
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;  // nullopt: removed
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
  // Standard input is always empty.

  ProcessSpec& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  ProcessSpec& env(std::string name, std::string value) {
    env_changes.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  ProcessSpec& env_remove(std::string name) {
    env_changes.emplace_back(std::move(name), std::nullopt);
    return *this;
  }

  // The child's environment as "NAME=value" entries: the inherited ones
  // first (in their order), then the variables that were not inherited, in
  // the order they were first set.
  std::vector<std::string> environment() const;
};

struct ExitStatus {
  int code = -1;    // the exit code, -1 when ended by a signal
  int signal = 0;   // the signal that ended it, 0 when it exited
  bool success() const { return signal == 0 && code == 0; }
};

class ChildState;

// A started child. Dropping it neither kills nor waits (the kill-on-close
// group still ends it with the program).
class Child {
 public:
  Child() = default;
  explicit Child(std::shared_ptr<ChildState> state);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const;
  // Read ends of the piped streams, -1 when not piped or closed.
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void close_stdout();
  void close_stderr();

  // Ends the child and every process below it at once (SIGKILL). A child
  // that already ended is no error.
  Result<void> kill();
  // Blocks until the child has ended.
  ExitStatus wait();
  // The exit status when the child has ended, else nothing.
  std::optional<ExitStatus> try_wait();

 private:
  std::shared_ptr<ChildState> state_;
  int out_ = -1;
  int err_ = -1;
  friend Result<Child> spawn_in_job(const ProcessSpec& spec);
};

// Starts `spec` hidden, inside the kill-on-close group. Fails with the
// operating system's text when the program can't be started (missing file,
// working folder, permissions).
Result<Child> spawn_in_job(const ProcessSpec& spec);

// Reads a child's piped standard output and standard error to their ends,
// both at once so that neither pipe can fill up, and closes them.
Result<std::pair<std::string, std::string>> read_child_output(Child& child);

// The process id of the kill-on-close helper, once started (tests).
std::optional<pid_t> job_helper_pid();

}  // namespace tarvo::platform
