// Child processes of the gym server role, started hidden and inside the
// program's kill-on-close group, and the few other starts the program makes
// (a folder in the file manager, a detached program, its own restart).
//
// Kill-on-close: every process started by `spawn_in_job`, and every process
// it starts in turn, ends when this program ends, however it ends (also by
// SIGKILL or TerminateProcess). On Windows the children are in a job object
// that kills them when its last handle, held by this program, closes. On
// Linux a small helper process, forked once and kept for the rest of the
// run, starts the children: it is their parent and a child sub-reaper, so
// none of their descendants can leave its tree, and it kills the whole tree
// when its lifeline socket to the program reaches end of file, which the
// kernel causes when the program's process ends. The children have no
// controlling terminal (the helper runs in a session of its own) and, on
// Windows, no console window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "util/result.h"

namespace tarvo::platform {

// What a child's standard stream is connected to.
enum class Stdio { null, piped };

// A process to start: program, arguments, working folder, environment and
// standard streams. The environment is the program's own with the listed
// changes applied in order.
struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> args;                                                // without the program itself
  std::filesystem::path cwd;                                                    // empty: the program's working folder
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
  int code = -1;   // the exit code, -1 when ended by a signal
  int signal = 0;  // the signal that ended it, 0 when it exited; on Windows
                   // 9 (as SIGKILL) for a child ended by Child::kill
  bool success() const { return signal == 0 && code == 0; }
};

class ChildState;

// The program's read end of a child's piped stream. Closed when dropped.
class Pipe {
 public:
  Pipe() = default;
  // Takes ownership of a system read end (a descriptor or a handle).
  explicit Pipe(std::intptr_t native) : native_(native) {}
  Pipe(Pipe&& other) noexcept;
  Pipe& operator=(Pipe&& other) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  bool is_open() const { return native_ != kClosed; }
  // Blocks until some bytes arrive and reads at most `size` of them; 0 at
  // the end of the stream (also when not open).
  Result<std::size_t> read(void* buffer, std::size_t size);
  void close();
  // The system's descriptor or handle, for platform code; stays owned here.
  std::intptr_t native() const { return native_; }

  static constexpr std::intptr_t kClosed = -1;

 private:
  std::intptr_t native_ = kClosed;
};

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

  ProcessId pid() const;
  // The piped streams; closed when not piped.
  Pipe& stdout_pipe() { return out_; }
  Pipe& stderr_pipe() { return err_; }
  Result<std::size_t> read_stdout(void* buffer, std::size_t size) { return out_.read(buffer, size); }
  Result<std::size_t> read_stderr(void* buffer, std::size_t size) { return err_.read(buffer, size); }
  // Moves a stream out, so that it outlives the child's own handles.
  Pipe take_stdout() { return std::move(out_); }
  Pipe take_stderr() { return std::move(err_); }
  void close_stdout() { out_.close(); }
  void close_stderr() { err_.close(); }

  // Ends the child and every process below it at once (SIGKILL, or its job
  // object terminated). A child that already ended is no error.
  Result<void> kill();
  // Blocks until the child has ended.
  ExitStatus wait();
  // The exit status when the child has ended, else nothing.
  std::optional<ExitStatus> try_wait();

 private:
  std::shared_ptr<ChildState> state_;
  Pipe out_;
  Pipe err_;
  friend Result<Child> spawn_in_job(const ProcessSpec& spec);
};

// Starts `spec` hidden, inside the kill-on-close group. Fails with the
// operating system's text when the program can't be started (missing file,
// working folder, permissions).
Result<Child> spawn_in_job(const ProcessSpec& spec);

// Reads a child's piped standard output and standard error to their ends,
// both at once so that neither pipe can fill up, and closes them.
Result<std::pair<std::string, std::string>> read_child_output(Child& child);

// True when `file` is a regular file that this user may start as a program.
bool is_executable_file(const std::filesystem::path& file);

// The process id of the kill-on-close helper, once started (tests). Nothing
// where the system's job object needs no helper process.
std::optional<ProcessId> job_helper_pid();

// Opens `folder` in the desktop's file manager (xdg-open; Explorer on
// Windows). Not waited for. A failure to start it carries the system's text.
Result<void> open_folder(const std::filesystem::path& folder);

// Starts `program` with `args` (without the program itself) outside the
// kill-on-close group, with this program's environment, and does not wait
// for it; its end is collected in the background. A program named without
// a folder is looked for on the search path. Fails with "<program>: <the
// system's text>".
Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Replaces this program by a fresh start of `exe` with `args` (without the
// program itself). Standard streams should be flushed before. Never returns:
// when the new start fails this program ends with code 1.
[[noreturn]] void relaunch(const std::filesystem::path& exe, const std::vector<std::string>& args);

}  // namespace tarvo::platform
