// The kill-on-close helper's body. It runs in a child forked from a
// multi-threaded program, so it keeps to system calls and memory of its own
// (mmap): no allocation through the C library, no locks, no stdio.
#include "platform/linux/process_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo::platform::job {
namespace {

constexpr int kSocket = 3;
constexpr int kMaxChildren = 4096;
constexpr int kMaxProcs = 65536;

// The kernel's record of getdents64.
struct DirentRaw {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

struct Memory {
  char payload[kMaxPayload + 1];
  char* pointers[kMaxPayload / 2 + 4];
  pid_t children[kMaxChildren];
  int child_count;
  pid_t proc_pid[kMaxProcs];
  pid_t proc_ppid[kMaxProcs];
  pid_t proc_pgrp[kMaxProcs];
  bool proc_marked[kMaxProcs];
  int proc_count;
  pid_t stopped[kMaxProcs];
  char dirents[32768];
};

Memory* mem = nullptr;
pid_t self = 0;
int signal_fd = -1;

[[noreturn]] void die() { _exit(0); }

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void reply(ReplyType type, std::uint64_t id, pid_t pid, std::int64_t value);

// ---- the process table (from /proc) ----

int parse_int(const char* s, const char* end, bool* ok) {
  int v = 0;
  *ok = s < end;
  for (; s < end; ++s) {
    if (*s < '0' || *s > '9') {
      *ok = false;
      return 0;
    }
    v = v * 10 + (*s - '0');
  }
  return v;
}

// The parent and the process group of a process from /proc/<pid>/stat;
// false when unreadable.
bool read_stat(const char* name, pid_t* ppid, pid_t* pgrp) {
  char path[64] = "/proc/";
  std::size_t len = 6;
  for (const char* c = name; *c && len < 50; ++c) path[len++] = *c;
  const char tail[] = "/stat";
  for (std::size_t i = 0; i < sizeof tail; ++i) path[len++] = tail[i];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  // "pid (comm) S ppid pgrp ...": the name may hold spaces and parentheses,
  // so look for the last ')'.
  const char* close_paren = nullptr;
  for (ssize_t i = 0; i < n; ++i)
    if (buf[i] == ')') close_paren = buf + i;
  if (!close_paren || close_paren + 4 >= buf + n) return false;
  const char* end = buf + n;
  const char* p = close_paren + 4;  // past ") S "
  int values[2];
  for (int k = 0; k < 2; ++k) {
    const char* e = p;
    while (e < end && *e >= '0' && *e <= '9') ++e;
    bool ok = false;
    values[k] = parse_int(p, e, &ok);
    if (!ok) return false;
    p = e + 1;
  }
  *ppid = values[0];
  *pgrp = values[1];
  return true;
}

void scan_processes() {
  mem->proc_count = 0;
  int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (;;) {
    long n = syscall(SYS_getdents64, dir, mem->dirents, sizeof mem->dirents);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<const DirentRaw*>(mem->dirents + off);
      off += d->reclen;
      const char* name = d->name;
      const char* end = name + std::strlen(name);
      bool ok = false;
      int pid = parse_int(name, end, &ok);
      if (!ok || pid <= 0 || mem->proc_count >= kMaxProcs) continue;
      pid_t ppid = 0, pgrp = 0;
      if (!read_stat(name, &ppid, &pgrp)) continue;
      mem->proc_pid[mem->proc_count] = pid;
      mem->proc_ppid[mem->proc_count] = ppid;
      mem->proc_pgrp[mem->proc_count] = pgrp;
      mem->proc_marked[mem->proc_count] = false;
      ++mem->proc_count;
    }
  }
  close(dir);
}

bool is_marked_pid(pid_t pid, pid_t root) {
  if (pid == root) return true;
  for (int i = 0; i < mem->proc_count; ++i)
    if (mem->proc_marked[i] && mem->proc_pid[i] == pid) return true;
  return false;
}

// Marks `root`, everything below it and, for a child (each child leads a
// process group of its own), the members of its group, also those that were
// orphaned and now hang below the helper. Answers how many processes (other
// than the helper itself) are marked.
int mark_tree(pid_t root) {
  for (int i = 0; i < mem->proc_count; ++i)
    if (root != self && mem->proc_pid[i] != self && (mem->proc_pid[i] == root || mem->proc_pgrp[i] == root))
      mem->proc_marked[i] = true;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < mem->proc_count; ++i) {
      if (mem->proc_marked[i] || mem->proc_pid[i] == self) continue;
      if (is_marked_pid(mem->proc_ppid[i], root)) {
        mem->proc_marked[i] = true;
        changed = true;
      }
    }
  }
  int count = 0;
  for (int i = 0; i < mem->proc_count; ++i) count += mem->proc_marked[i] ? 1 : 0;
  return count;
}

// Stops the tree under `root` until no new member appears (a stopped
// process can't start another), then kills every member.
void kill_tree(pid_t root) {
  pid_t* stopped = mem->stopped;
  int stopped_count = 0;
  if (root != self) {
    kill(root, SIGSTOP);
    stopped[stopped_count++] = root;
  }
  for (int round = 0; round < 100; ++round) {
    scan_processes();
    mark_tree(root);
    int added = 0;
    for (int i = 0; i < mem->proc_count; ++i) {
      if (!mem->proc_marked[i]) continue;
      pid_t pid = mem->proc_pid[i];
      bool known = false;
      for (int j = 0; j < stopped_count && !known; ++j) known = stopped[j] == pid;
      if (known || stopped_count >= kMaxProcs) continue;
      kill(pid, SIGSTOP);
      stopped[stopped_count++] = pid;
      ++added;
    }
    if (added == 0) break;
  }
  for (int j = 0; j < stopped_count; ++j) kill(stopped[j], SIGKILL);
}

// ---- children ----

bool is_child(pid_t pid) {
  for (int i = 0; i < mem->child_count; ++i)
    if (mem->children[i] == pid) return true;
  return false;
}

void forget_child(pid_t pid) {
  for (int i = 0; i < mem->child_count; ++i) {
    if (mem->children[i] == pid) {
      mem->children[i] = mem->children[--mem->child_count];
      return;
    }
  }
}

void reap() {
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    if (is_child(pid)) {
      forget_child(pid);
      reply(kExited, 0, pid, status);
    }
    // Anything else was an orphan that ended below the helper.
  }
}

// Kills everything below the helper and waits until it has all ended.
[[noreturn]] void shutdown() {
  for (int round = 0; round < 2000; ++round) {
    kill_tree(self);
    for (;;) {
      int status = 0;
      pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid < 0 && errno == ECHILD) die();
      if (pid <= 0) break;
    }
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  die();
}

void reply(ReplyType type, std::uint64_t id, pid_t pid, std::int64_t value) {
  Reply r{};
  r.type = type;
  r.id = id;
  r.pid = pid;
  r.value = value;
  if (!write_all(kSocket, &r, sizeof r)) shutdown();
}

[[noreturn]] void exec_child(int in, int out, int err, const char* program, const char* cwd, char** argv, char** envp,
                             int report) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  int e = 0;
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) e = errno;
  // The helper is single-threaded, so this death signal belongs to it and
  // not to a thread that may end early.
  if (!e && prctl(PR_SET_PDEATHSIG, SIGKILL) < 0) e = errno;
  if (!e && setpgid(0, 0) < 0) e = errno;
  if (!e && getppid() != self) _exit(127);
  if (!e && cwd[0] && chdir(cwd) < 0) e = errno;
  if (!e) {
    execve(program, argv, envp);
    e = errno;
  }
  if (write(report, &e, sizeof e) < 0) _exit(127);
  _exit(127);
}

void spawn(const Request& req, const int* fds, int nfds) {
  auto close_fds = [&] {
    for (int i = 0; i < nfds; ++i) close(fds[i]);
  };
  std::size_t length = req.length;
  if (nfds != 3 || length < 8) {
    close_fds();
    reply(kSpawned, req.id, 0, EINVAL);
    return;
  }
  char* p = mem->payload;
  p[length] = 0;
  std::uint32_t argc = 0, envc = 0;
  std::memcpy(&argc, p, 4);
  std::memcpy(&envc, p + 4, 4);
  // Split the texts.
  char* cursor = p + 8;
  char* end = p + length;
  auto next = [&]() -> char* {
    if (cursor >= end) return nullptr;
    char* s = cursor;
    while (cursor < end && *cursor) ++cursor;
    if (cursor >= end) return nullptr;
    ++cursor;
    return s;
  };
  char* program = next();
  char* cwd = next();
  std::size_t needed = std::size_t(argc) + envc + 2;
  if (!program || !cwd || argc == 0 || needed > sizeof mem->pointers / sizeof(char*)) {
    close_fds();
    reply(kSpawned, req.id, 0, EINVAL);
    return;
  }
  char** argv = mem->pointers;
  char** envp = mem->pointers + argc + 1;
  for (std::uint32_t i = 0; i < argc; ++i) {
    argv[i] = next();
    if (!argv[i]) {
      close_fds();
      reply(kSpawned, req.id, 0, EINVAL);
      return;
    }
  }
  argv[argc] = nullptr;
  for (std::uint32_t i = 0; i < envc; ++i) {
    envp[i] = next();
    if (!envp[i]) {
      close_fds();
      reply(kSpawned, req.id, 0, EINVAL);
      return;
    }
  }
  envp[envc] = nullptr;
  if (mem->child_count >= kMaxChildren) {
    close_fds();
    reply(kSpawned, req.id, 0, EAGAIN);
    return;
  }

  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) {
    int e = errno;
    close_fds();
    reply(kSpawned, req.id, 0, e);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    exec_child(fds[0], fds[1], fds[2], program, cwd, argv, envp, report[1]);
  }
  int fork_error = errno;
  close(report[1]);
  close_fds();
  if (pid < 0) {
    close(report[0]);
    reply(kSpawned, req.id, 0, fork_error);
    return;
  }
  int e = 0;
  ssize_t n;
  do {
    n = read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reply(kSpawned, req.id, 0, e ? e : EINVAL);
    return;
  }
  mem->children[mem->child_count++] = pid;
  reply(kSpawned, req.id, pid, 0);
}

void handle_request() {
  Request req{};
  char control[CMSG_SPACE(sizeof(int) * 3)];
  iovec iov{&req, sizeof req};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(kSocket, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) shutdown();  // the program has ended
  int fds[3];
  int nfds = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (nfds < 3) fds[nfds++] = fd;
      else close(fd);
    }
  }
  if (n < static_cast<ssize_t>(sizeof req) &&
      !read_all(kSocket, reinterpret_cast<char*>(&req) + n, sizeof req - static_cast<std::size_t>(n)))
    shutdown();
  if (req.length > kMaxPayload) shutdown();  // not our program talking
  if (req.length && !read_all(kSocket, mem->payload, req.length)) shutdown();

  switch (req.type) {
    case kSpawn: spawn(req, fds, nfds); break;
    case kKillTree:
      for (int i = 0; i < nfds; ++i) close(fds[i]);
      // Only a child not yet reaped: its pid can't have been reused.
      if (is_child(static_cast<pid_t>(req.pid))) kill_tree(static_cast<pid_t>(req.pid));
      break;
    default:
      for (int i = 0; i < nfds; ++i) close(fds[i]);
      break;
  }
}

}  // namespace

void helper_main(int socket_fd) {
  // A process group of its own, so that signals meant for the program's
  // group (a terminal's Ctrl-C) don't reach it, but the program's session:
  // in a session of its own the system schedules the helper and every child
  // as a group apart from the program, and on a busy machine that group was
  // seen to get no processor time for a minute and more, the PHP workers
  // never starting.
  setpgid(0, 0);
  if (socket_fd != kSocket) {
    dup2(socket_fd, kSocket);
  }
  fcntl(kSocket, F_SETFD, FD_CLOEXEC);
  // Nothing of the program's may stay open here: a listening socket kept by
  // the helper would keep its port taken after the program closed it.
  if (syscall(SYS_close_range, kSocket + 1, ~0u, 0) < 0) {
    for (int fd = kSocket + 1; fd < 65536; ++fd) close(fd);
  }
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    for (int fd = 0; fd < 3; ++fd)
      if (null_fd != fd) dup2(null_fd, fd);
    if (null_fd > 2) close(null_fd);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  prctl(PR_SET_NAME, "tarvo-job");
  self = getpid();

  void* m = mmap(nullptr, sizeof(Memory), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) die();
  mem = static_cast<Memory*>(m);

  struct sigaction act {};
  act.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &act, nullptr);
  act.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &act, nullptr);
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGINT);
  sigaddset(&watched, SIGHUP);
  sigprocmask(SIG_SETMASK, &watched, nullptr);
  signal_fd = signalfd(-1, &watched, SFD_CLOEXEC);
  if (signal_fd < 0) die();

  for (;;) {
    pollfd fds[2] = {{kSocket, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      shutdown();
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      if (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGCHLD)
        shutdown();
      reap();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) handle_request();
  }
}

}  // namespace tarvo::platform::job
