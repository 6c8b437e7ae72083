/*
 * Keeps one copy of the program per identifier and user. The first launch takes an exclusive flock
 * on a lock file and listens on a Unix socket beside it. Later launches find the lock taken, send
 * their arguments and working folder as one JSON line, and wait for "ok". The LockGuard given to
 * the first copy owns the lock and the listener; after serve, it reads each same-user connection
 * on the GLib main context up to a newline, passes the parsed message to the callback, answers and
 * drops it. Any setup failure logs a warning and runs the launch unguarded as the first copy.
 */
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "util/json.h"
#include "util/result.h"

namespace tarvo::platform {
namespace {

// A hand-over line longer than this is refused.
constexpr std::size_t kMaxMessage = 256 * 1024;
// A connection that has not sent its line by then is dropped.
constexpr guint kConnectionSeconds = 10;

// Owns one descriptor and closes it on reset, reassignment or destruction; a move leaves the
// source at -1, so the descriptor is closed only once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void warn(const std::string& text) { std::fprintf(stderr, "single instance: %s\n", text.c_str()); }

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::optional<std::string> runtime_dir() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // Only an absolute path to an existing folder counts; otherwise the per-user /tmp folder is
  // used.
  if (dir && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return std::string(dir);
  return std::nullopt;
}

std::string fallback_dir() { return "/tmp/tarvo-" + std::to_string(::geteuid()); }

// The /tmp folder is shared: use it only as a folder of our own, never
// through a link or one another user made.
Result<void> ensure_private_dir(const std::string& dir) {
  // EEXIST is accepted so the checks below judge an existing entry. lstat does not follow a
  // symbolic link, so a link fails the folder test.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(errno_text(dir));
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return err(errno_text(dir));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return err(dir + " is not a folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return err(errno_text(dir));
  return {};
}

bool socket_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path needs room for its NUL terminator, so a path of sizeof sun_path bytes or more is
  // refused rather than cut short.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed credential query counts as another user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Requires an object with an array of strings under args and a string under cwd; other keys are
// ignored. Parsing runs with exceptions off, so malformed JSON yields a discarded value.
std::optional<HandOver> parse_hand_over(std::string_view line) {
  json message = json::parse(line.begin(), line.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  auto args = message.find("args");
  auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
  HandOver hand_over;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    hand_over.args.push_back(arg.get<std::string>());
  }
  hand_over.cwd = cwd->get<std::string>();
  return hand_over;
}

// The first copy: holds the lock for its lifetime and answers hand-overs on
// the default GLib main context (the window thread).
class LockGuard final : public SingleInstance {
 public:
  LockGuard(Fd lock, Fd listener, std::string socket_path)
      : lock_(std::move(lock)), listener_(std::move(listener)), socket_path_(std::move(socket_path)) {}

  ~LockGuard() override {
    // The listen watch is removed first, so no connection is added while the others are dropped.
    if (listen_watch_) g_source_remove(listen_watch_);
    while (!connections_.empty()) drop(connections_.front().get());
    // Remove the socket while the lock is still held, so it never removes a
    // later holder's socket.
    if (listener_) ::unlink(socket_path_.c_str());
  }

  void serve(std::function<void(const HandOver&)> on_hand_over) override {
    on_hand_over_ = std::move(on_hand_over);
    // A repeated call only replaces the callback; the listener watch is added once, and without a
    // listener nothing is served.
    if (listener_ && !listen_watch_) listen_watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, on_listener, this);
  }

 private:
  struct Connection {
    LockGuard* owner;
    Fd fd;
    std::string buffer;
    guint watch = 0;
    guint timer = 0;
  };

  static gboolean on_listener(gint, GIOCondition, gpointer data) {
    static_cast<LockGuard*>(data)->accept_all();
    return G_SOURCE_CONTINUE;
  }

  // Accepts until the non-blocking listener reports EAGAIN or another error. A connection from
  // another user is closed by Fd's destructor when the loop continues.
  void accept_all() {
    for (;;) {
      Fd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!fd) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN: nothing more waiting
      }
      if (!same_user(fd.get())) continue;
      // Heap-allocated, so the address given to both GLib sources stays fixed while the list
      // changes.
      connections_.push_back(std::make_unique<Connection>(Connection{this, std::move(fd), {}, 0, 0}));
      Connection* c = connections_.back().get();
      c->watch = g_unix_fd_add(c->fd.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, c);
      // Whichever source ends the connection first, drop removes the other, so neither callback
      // reaches a freed Connection.
      c->timer = g_timeout_add_seconds(kConnectionSeconds, on_timeout, c);
    }
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    c->owner->read_from(c);
    return G_SOURCE_CONTINUE;  // `drop` removes the source when the connection ends
  }

  static gboolean on_timeout(gpointer data) {
    auto* c = static_cast<Connection*>(data);
    c->timer = 0;  // this source ends by returning G_SOURCE_REMOVE
    c->owner->drop(c);
    return G_SOURCE_REMOVE;
  }

  // Reads until the socket would block; the first newline ends the line, and anything after it is
  // ignored. With kMaxMessage at 262144, a newline at offset 262145 drops the connection, as does
  // a buffer past the limit with no newline.
  void read_from(Connection* c) {
    char chunk[4096];
    for (;;) {
      ssize_t n = ::recv(c->fd.get(), chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) return drop(c);  // closed before a whole line, or failed
      c->buffer.append(chunk, static_cast<std::size_t>(n));
      auto end = c->buffer.find('\n');
      if (end != std::string::npos) {
        if (end > kMaxMessage) return drop(c);
        return deliver(c, c->buffer.substr(0, end));
      }
      if (c->buffer.size() > kMaxMessage) return drop(c);
    }
  }

  void deliver(Connection* c, const std::string& line) {
    auto hand_over = parse_hand_over(line);
    // Closing without "ok" makes the sender report no_listener.
    if (!hand_over || !on_hand_over_) return drop(c);
    // The callback is the program's own; nothing may unwind into GLib.
    try {
      on_hand_over_(*hand_over);
    } catch (...) {
      warn("the hand-over callback failed");
    }
    static const char ok[] = "ok\n";
    (void)::send(c->fd.get(), ok, sizeof ok - 1, MSG_NOSIGNAL);
    drop(c);
  }

  void drop(Connection* c) {
    if (c->watch) g_source_remove(c->watch);
    if (c->timer) g_source_remove(c->timer);
    connections_.remove_if([c](const std::unique_ptr<Connection>& p) { return p.get() == c; });
  }

  Fd lock_;
  Fd listener_;
  std::string socket_path_;
  std::function<void(const HandOver&)> on_hand_over_;
  guint listen_watch_ = 0;
  std::list<std::unique_ptr<Connection>> connections_;
};

// Binds the hand-over socket, replacing a stale one (only the lock holder
// gets here, so any socket file left is a dead copy's).
Result<Fd> bind_listener(const std::string& path) {
  sockaddr_un addr;
  if (!socket_address(path, addr)) return err(path + ": path too long for a socket");
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return err(errno_text("socket"));
  // A leftover socket file would make bind fail, so it is removed first.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return err(errno_text(path));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return err(errno_text(path));
  // If making the file owner-only or listening fails, the new socket file is removed.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0) {
    auto e = err(errno_text(path));
    ::unlink(path.c_str());
    return e;
  }
  return fd;
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & events);
  }
}

// Every failure, including a time-out, returns no_listener; only the exact reply "ok\n" within the
// wait means handed_over.
ClaimOutcome hand_over(const std::string& path, const HandOver& self, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  sockaddr_un addr;
  if (!socket_address(path, addr)) return ClaimOutcome::no_listener;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return ClaimOutcome::no_listener;
  // A full backlog makes connect wait; the send time-out bounds that wait.
  long long ms = std::max<long long>(wait.count(), 1);  // a zero time-out would mean none
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return ClaimOutcome::no_listener;
  // A listener run by another user is never sent the arguments.
  if (!same_user(fd.get())) return ClaimOutcome::no_listener;
  // Non-blocking only after connect, so sending and receiving share the deadline through wait_for.
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) return ClaimOutcome::no_listener;

  json message = {{"args", self.args}, {"cwd", self.cwd}};
  std::string line = dump_json(message) + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    ssize_t n = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd.get(), POLLOUT, deadline)) return ClaimOutcome::no_listener;
    } else {
      return ClaimOutcome::no_listener;
    }
  }

  std::string reply;
  // Stops at a newline or 16 bytes, enough for "ok\n"; anything else fails the comparison below.
  while (reply.find('\n') == std::string::npos && reply.size() < 16) {
    if (!wait_for(fd.get(), POLLIN, deadline)) return ClaimOutcome::no_listener;
    char chunk[16];
    ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return ClaimOutcome::no_listener;
    reply.append(chunk, static_cast<std::size_t>(n));
  }
  return reply == "ok\n" ? ClaimOutcome::handed_over : ClaimOutcome::no_listener;
}

bool valid_identifier(const std::string& id) {
  // The identifier becomes a file name, so it must be a single path component.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// Splits /proc/self/cmdline at NUL bytes and skips the first text. For example, "prog\0a\0b\0"
// gives args a and b. cwd stays empty if the current folder cannot be read.
HandOver this_process() {
  HandOver self;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  bool program = true;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!program) self.args.push_back(all.substr(start, end - start));
    program = false;
    start = end + 1;
  }
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (!ec) self.cwd = cwd.string();
  return self;
}

}  // namespace

std::string single_instance_dir() { return runtime_dir().value_or(fallback_dir()); }

Claim claim_single_instance(const std::string& identifier, const HandOver& self, std::chrono::milliseconds wait) {
  Claim unguarded{ClaimOutcome::first, nullptr};
  if (!valid_identifier(identifier)) {
    warn("no guard for the identifier `" + identifier + "`");
    return unguarded;
  }
  std::string dir = single_instance_dir();
  // Only the /tmp fallback is created and checked; an environment-given runtime folder is used as
  // it is.
  if (!runtime_dir()) {
    if (auto ok = ensure_private_dir(dir); !ok) {
      warn(ok.error());
      return unguarded;
    }
  }
  std::string lock_path = dir + "/" + identifier + ".lock";
  std::string socket_path = dir + "/" + identifier + ".sock";

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) {
    warn(errno_text(lock_path));
    return unguarded;
  }
  // EWOULDBLOCK means another copy holds the lock, so this launch hands over and gets no guard.
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Claim{hand_over(socket_path, self, wait), nullptr};
    warn(errno_text(lock_path));
    return unguarded;
  }

  auto listener = bind_listener(socket_path);
  // Holding the lock without a listener still makes this copy the first; later launches fail to
  // connect and get no_listener.
  if (!listener) warn(listener.error() + "; a second launch will start on its own");
  Fd listen_fd = listener ? std::move(listener).value() : Fd();
  return Claim{ClaimOutcome::first, std::make_unique<LockGuard>(std::move(lock), std::move(listen_fd), socket_path)};
}

Claim claim_single_instance(const std::string& identifier) { return claim_single_instance(identifier, this_process()); }

}  // namespace tarvo::platform
