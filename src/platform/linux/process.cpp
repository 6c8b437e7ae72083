// Child processes through the kill-on-close helper (process_helper.h). The
// helper is forked on first use; one reader thread per helper receives its
// replies. Should the helper ever end while the program runs, its children
// have ended with it (their death signal) and the next spawn starts a new one.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/linux/process_helper.h"

// The program's own environment: ProcessSpec::environment starts from it, and spawn_reaped hands
// it unchanged to the programs it starts.
extern char** environ;

namespace tarvo::platform {

namespace fs = std::filesystem;

namespace {

// Turns an errno value into the system's message text; every error this file returns from a failed
// system call goes through it.
std::string os_text(int code) { return std::system_category().message(code); }

// A normal exit fills `code` and a kill by signal fills `signal`, e.g. a child ended by SIGKILL
// gives signal 9; any other status leaves the ExitStatus as default-constructed.
ExitStatus decode_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

// Closes only a valid descriptor and then sets it to -1, so the cleanup paths in spawn_in_job may
// run it twice on the same variable without closing anything twice.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

class Helper;

}  // namespace

// The end state of one child, shared by its Child and by the Helper's children_ map: the reader
// thread calls finish, and wait/try_wait read what it recorded. It keeps only a weak reference to
// the helper, so a Child that outlives it does not keep it alive.
class ChildState {
 public:
  ChildState(pid_t pid, std::weak_ptr<Helper> helper) : pid_(pid), helper_(std::move(helper)) {}

  pid_t pid() const { return pid_; }
  // The first status recorded wins and later calls change nothing; waiters are woken after the
  // lock is released.
  void finish(ExitStatus status) {
    {
      std::lock_guard lock(mutex_);
      if (status_) return;
      status_ = status;
    }
    cv_.notify_all();
  }
  // Blocks until finish runs; if the helper ends first, read_replies finishes every known child
  // with SIGKILL, so this does not wait forever.
  ExitStatus wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return status_.has_value(); });
    return *status_;
  }
  std::optional<ExitStatus> try_wait() {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // Defined after Helper, whose kill_tree it calls.
  Result<void> kill();

 private:
  pid_t pid_;
  std::weak_ptr<Helper> helper_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<ExitStatus> status_;
};

namespace {

// One running helper process and the program's end of its socket.
class Helper : public std::enable_shared_from_this<Helper> {
 public:
  // Owns `socket_fd` from here on; read_replies closes it once the helper has ended.
  Helper(int socket_fd, pid_t pid) : socket_(socket_fd), pid_(pid) {}

  pid_t pid() const { return pid_; }
  // Turns false only when the reader thread sees the helper end; helper() then forks a new one.
  bool alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }

  // Sends one request (with descriptors, may be none) and its payload.
  Result<void> send(const job::Request& request, const int* fds, int nfds, const std::string& payload) {
    // send_mutex_ keeps one request's header and payload together on the stream when threads send
    // at once; it is apart from mutex_ so sending never blocks the reader thread.
    std::lock_guard lock(send_mutex_);
    iovec iov{const_cast<job::Request*>(&request), sizeof request};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Room for three descriptors at most, so `nfds` may not exceed 3; the descriptors go with the
    // first bytes of the header only.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)];
    if (nfds > 0) {
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
      std::memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
    }
    ssize_t n;
    do {
      n = sendmsg(socket_, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return err(os_text(errno));
    // On a stream socket sendmsg may take only part of the message; the rest of the header and
    // then the payload follow through plain send, the descriptors having already gone with the
    // first bytes.
    std::size_t sent = static_cast<std::size_t>(n);
    const char* rest = reinterpret_cast<const char*>(&request) + sent;
    std::size_t left = sizeof request - sent;
    auto write_all = [&](const char* p, std::size_t size) -> bool {
      while (size > 0) {
        ssize_t w = ::send(socket_, p, size, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        size -= static_cast<std::size_t>(w);
      }
      return true;
    };
    if (!write_all(rest, left) || !write_all(payload.data(), payload.size())) return err(os_text(errno));
    return {};
  }

  // The pending entry is made before the request goes out, so a reply read by the reader thread
  // before this thread starts waiting still finds it.
  Result<std::shared_ptr<ChildState>> spawn(const std::string& payload, const int fds[3]) {
    std::uint64_t id;
    {
      std::lock_guard lock(mutex_);
      if (!alive_) return err("the process helper has ended");
      id = next_id_++;
      pending_[id] = Pending{};
    }
    job::Request request{job::kSpawn, 0, id, 0, payload.size()};
    if (auto sent = send(request, fds, 3, payload); !sent) {
      std::lock_guard lock(mutex_);
      pending_.erase(id);
      return std::move(sent).take_error();
    }
    std::unique_lock lock(mutex_);
    // `done` is set either by the reply for this id or by read_replies when the helper ends, which
    // marks every pending entry done without a state.
    cv_.wait(lock, [&] { return pending_[id].done; });
    Pending p = pending_[id];
    pending_.erase(id);
    if (p.state) return p.state;
    // A nonzero error is the errno the helper reported, e.g. from a failed execve; zero with no
    // state means the helper ended before replying.
    return err(p.error ? os_text(p.error) : std::string("the process helper has ended"));
  }

  // Errors are dropped: a helper that can no longer be reached has ended, and its children with
  // it.
  void kill_tree(pid_t pid) {
    job::Request request{job::kKillTree, 0, 0, pid, 0};
    (void)send(request, nullptr, 0, std::string());
  }

  // The reader thread's body: replies until the helper ends.
  void read_replies() {
    // Reads whole fixed-size Reply records; end of stream, a read error or a record cut short ends
    // the loop.
    for (;;) {
      job::Reply reply{};
      char* p = reinterpret_cast<char*>(&reply);
      std::size_t left = sizeof reply;
      while (left > 0) {
        ssize_t n = read(socket_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      if (left > 0) break;
      std::shared_ptr<ChildState> ended;
      {
        std::lock_guard lock(mutex_);
        // A positive pid enters children_ under the lock before the spawner wakes, so a kExited
        // that follows for that pid finds it; a zero pid carries an errno in `value`. Replies for
        // unknown ids are ignored.
        if (reply.type == job::kSpawned) {
          auto it = pending_.find(reply.id);
          if (it != pending_.end()) {
            if (reply.pid > 0) {
              auto pid = static_cast<pid_t>(reply.pid);
              auto state = std::make_shared<ChildState>(pid, weak_from_this());
              children_[pid] = state;
              it->second.state = state;
            } else {
              it->second.error = static_cast<int>(reply.value);
            }
            it->second.done = true;
          }
        } else if (reply.type == job::kExited) {
          // `value` holds the raw wait status, which decode_status turns into an ExitStatus.
          auto it = children_.find(static_cast<pid_t>(reply.pid));
          if (it != children_.end()) {
            ended = it->second;
            children_.erase(it);
          }
        }
      }
      // finish runs outside mutex_, so no thread ever holds both that lock and a child's own.
      cv_.notify_all();
      if (ended) ended->finish(decode_status(static_cast<int>(reply.value)));
    }
    // The helper has ended: so have its children (their death signal).
    std::unordered_map<pid_t, std::shared_ptr<ChildState>> orphans;
    {
      std::lock_guard lock(mutex_);
      // From here spawn refuses, helper() forks a new helper, and waiting spawners wake to the
      // "has ended" error.
      alive_ = false;
      for (auto& [id, p] : pending_) p.done = true;
      orphans.swap(children_);
    }
    cv_.notify_all();
    ExitStatus killed;
    killed.signal = SIGKILL;
    for (auto& [pid, state] : orphans) state->finish(killed);
    int status;
    // The helper is this program's own forked child, so it is reaped here, retrying on EINTR.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    close(socket_);
  }

 private:
  // One spawn awaiting its reply: `state` is set on success, `error` holds the helper's errno on
  // failure.
  struct Pending {
    bool done = false;
    std::shared_ptr<ChildState> state;
    int error = 0;
  };
  int socket_;
  pid_t pid_;
  std::mutex send_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool alive_ = true;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Pending> pending_;
  std::unordered_map<pid_t, std::shared_ptr<ChildState>> children_;
};

// helper_mutex guards current_helper for both helper() and job_helper_pid.
std::mutex helper_mutex;
std::shared_ptr<Helper> current_helper;

// Returns the running helper or forks a new one while holding helper_mutex, so two callers never
// start two. Both socket ends carry close-on-exec, so programs started elsewhere do not inherit
// them.
Result<std::shared_ptr<Helper>> helper() {
  std::lock_guard lock(helper_mutex);
  if (current_helper && current_helper->alive()) return current_helper;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) return err(os_text(errno));
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(sv[0]);
    close(sv[1]);
    return err(os_text(e));
  }
  // The forked child enters helper_main, which loops until it ends the process and never returns
  // here.
  if (pid == 0) job::helper_main(sv[1]);
  // The program drops the helper's end so that, once the helper ends, reads on sv[0] see end of
  // stream.
  close(sv[1]);
  auto h = std::make_shared<Helper>(sv[0], pid);
  try {
    // The thread holds its own reference, keeping this Helper alive until read_replies returns,
    // even after current_helper has moved on.
    std::thread([h] { h->read_replies(); }).detach();
  } catch (const std::system_error& e) {
    ::kill(pid, SIGKILL);
    close(sv[0]);
    waitpid(pid, nullptr, 0);
    return err(e.what());
  }
  current_helper = h;
  return h;
}

// Each text ends in a NUL, the separator the helper splits the payload on; a text holding a NUL
// would split into two.
void append_text(std::string& out, const std::string& s) {
  out.append(s);
  out.push_back('\0');
}

}  // namespace

// A child already finished is not signalled, since its pid may belong to another process by now;
// with the helper gone its children have already ended.
Result<void> ChildState::kill() {
  if (try_wait()) return {};
  if (auto h = helper_.lock()) h->kill_tree(pid_);
  return {};
}

// env_changes apply in order to a copy of this program's environment: no value removes every entry
// of that name, a value replaces the first match or is appended. E.g. "PATH=/usr/bin" with change
// PATH="/x" becomes "PATH=/x".
std::vector<std::string> ProcessSpec::environment() const {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].size() > name.size() && entries[i][name.size()] == '=' &&
          entries[i].compare(0, name.size(), name) == 0)
        return static_cast<std::ptrdiff_t>(i);
    return static_cast<std::ptrdiff_t>(-1);
  };
  for (const auto& [name, value] : env_changes) {
    auto i = find(name);
    if (!value) {
      while (i >= 0) {
        entries.erase(entries.begin() + i);
        i = find(name);
      }
    } else if (i >= 0) {
      entries[i] = name + "=" + *value;
    } else {
      entries.push_back(name + "=" + *value);
    }
  }
  return entries;
}

// The source is left closed, so its destructor closes nothing.
Pipe::Pipe(Pipe&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}

// The descriptor held before is closed first, so assignment never leaks it.
Pipe& Pipe::operator=(Pipe&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}

Pipe::~Pipe() { close(); }

void Pipe::close() {
  if (native_ != kClosed) ::close(static_cast<int>(native_));
  native_ = kClosed;
}

// A closed pipe reads as end of data; EINTR is retried.
Result<std::size_t> Pipe::read(void* buffer, std::size_t size) {
  if (native_ == kClosed) return std::size_t{0};
  for (;;) {
    ssize_t n = ::read(static_cast<int>(native_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(os_text(errno));
  }
}

Child::Child(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}

Child::Child(Child&& other) noexcept
    : state_(std::move(other.state_)), out_(std::move(other.out_)), err_(std::move(other.err_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    state_ = std::move(other.state_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
  }
  return *this;
}

Child::~Child() = default;

// A moved-from Child has no state and reports pid -1.
ProcessId Child::pid() const { return state_ ? state_->pid() : -1; }

Result<void> Child::kill() {
  if (!state_) return {};
  return state_->kill();
}

ExitStatus Child::wait() {
  if (!state_) return ExitStatus{};
  return state_->wait();
}

std::optional<ExitStatus> Child::try_wait() {
  // With no state this answers a status, not nullopt, so an empty Child reads as finished.
  if (!state_) return ExitStatus{};
  return state_->try_wait();
}

// Builds the payload, makes the three standard descriptors, sends them through the helper and
// keeps only the read ends of piped streams.
Result<Child> spawn_in_job(const ProcessSpec& spec) {
  // A relative program is taken from the program's working folder, not from
  // the child's.
  std::error_code ec;
  fs::path program = spec.program;
  // Only a relative path with a folder part changes: "bin/tool" becomes absolute against this
  // program's working folder, a bare "tool" stays as given.
  if (program.is_relative() && program.has_parent_path()) program = fs::absolute(program, ec);

  // Layout: argc, then envc, four bytes each in host order, then NUL-ended texts: the path for
  // execve, cwd, argv[0], the args and the environment. E.g. program "ls" with args {"-l"} gives
  // argc 2.
  std::string payload(8, '\0');
  std::vector<std::string> env = spec.environment();
  std::uint32_t argc = static_cast<std::uint32_t>(spec.args.size() + 1);
  std::uint32_t envc = static_cast<std::uint32_t>(env.size());
  std::memcpy(payload.data(), &argc, 4);
  std::memcpy(payload.data() + 4, &envc, 4);
  append_text(payload, program.string());
  append_text(payload, spec.cwd.string());
  append_text(payload, spec.program.string());
  for (const auto& a : spec.args) append_text(payload, a);
  for (const auto& e : env) append_text(payload, e);
  // Refused here with E2BIG, since the helper ends itself on any payload longer than kMaxPayload.
  if (payload.size() > job::kMaxPayload) return err(os_text(E2BIG));

  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0) return err(os_text(errno));
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto cleanup = [&] {
    close_fd(in);
    for (int* p : {out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  // A piped stream gets a new pipe, the child getting its write end; any other kind writes to
  // /dev/null, stored in pipe_fds[1] so cleanup closes it too.
  auto stream = [&](Stdio kind, int(&pipe_fds)[2]) -> Result<int> {
    if (kind == Stdio::piped) {
      if (pipe2(pipe_fds, O_CLOEXEC) < 0) return err(os_text(errno));
      return pipe_fds[1];
    }
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return err(os_text(errno));
    pipe_fds[1] = fd;
    return fd;
  };
  auto out_fd = stream(spec.out, out_pipe);
  if (!out_fd) {
    cleanup();
    return std::move(out_fd).take_error();
  }
  auto err_fd = stream(spec.err, err_pipe);
  if (!err_fd) {
    cleanup();
    return std::move(err_fd).take_error();
  }

  // The helper is fetched after the descriptors exist, so every failure from here closes them.
  auto h = helper();
  if (!h) {
    cleanup();
    return std::move(h).take_error();
  }
  int fds[3] = {in, *out_fd, *err_fd};
  auto state = (*h)->spawn(payload, fds);
  // The child holds its own copies now; the program keeps the read ends.
  close_fd(in);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (!state) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return std::move(state).take_error();
  }
  Child child(std::move(state).value());
  child.out_ = Pipe(out_pipe[0]);
  child.err_ = Pipe(err_pipe[0]);
  return child;
}

// Both read ends are drained together, so a child filling one pipe cannot stall while the other is
// read; each end is closed at end of data or on an error and leaves the set, and the loop ends
// when none is left.
Result<std::pair<std::string, std::string>> read_child_output(Child& child) {
  std::string out, err_text;
  char buf[65536];
  for (;;) {
    pollfd fds[2];
    int n = 0;
    const int out_fd = static_cast<int>(child.stdout_pipe().native());
    const int err_fd = static_cast<int>(child.stderr_pipe().native());
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (n == 0) break;
    // No timeout: this returns only when every holder of the write ends has closed them.
    int r = poll(fds, n, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      child.close_stdout();
      child.close_stderr();
      return err(os_text(e));
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      bool is_out = fds[i].fd == out_fd;
      if (got <= 0) {
        if (is_out) child.close_stdout();
        else child.close_stderr();
        continue;
      }
      (is_out ? out : err_text).append(buf, static_cast<std::size_t>(got));
    }
  }
  return std::make_pair(std::move(out), std::move(err_text));
}

// Reports the live helper without ever starting one.
std::optional<ProcessId> job_helper_pid() {
  std::lock_guard lock(helper_mutex);
  if (current_helper && current_helper->alive()) return current_helper->pid();
  return std::nullopt;
}

namespace {

// Starts a program outside the kill-on-close group with a clean signal state
// and this program's environment; a background thread collects its end.
Result<void> spawn_reaped(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no blocked signals and every signal at its default, whatever this
  // program has set.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn returns its error as a value rather than through errno.
  int rc = search_path ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return err(program + ": " + os_text(rc));
  try {
    // The thread waits for this pid only, so it never reaps the helper or its children.
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until the program ends.
  }
  return {};
}

}  // namespace

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  // A status error counts as not a regular file; X_OK is checked for this process.
  return fs::status(file, ec).type() == fs::file_type::regular && access(file.c_str(), X_OK) == 0;
}

Result<void> open_folder(const fs::path& folder) { return spawn_reaped("xdg-open", {folder.string()}, true); }

Result<void> spawn_detached(const fs::path& program, const std::vector<std::string>& args) {
  // A bare name is searched in PATH; one with a folder part is used as a path.
  return spawn_reaped(program.string(), args, !program.has_parent_path());
}

// Replaces this process image. The helper's socket has close-on-exec, so the exec closes it and
// the helper, reading end of stream, kills every child it started. A failed execv ends the process
// with status 1.
void relaunch(const fs::path& exe, const std::vector<std::string>& args) {
  const std::string path = exe.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(1);
}

}  // namespace tarvo::platform
