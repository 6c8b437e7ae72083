// Sockets on Linux: descriptors opened close-on-exec, MSG_NOSIGNAL on every
// send, poll for every wait, an eventfd as the waker, sendmsg for gathered
// writes and sendfile for files.
#include "platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tarvo::platform::net {

// The storage must hold any address the kernel returns, since local_address and peer_address pass
// sizeof(sockaddr_storage) as the buffer length.
static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::storage));
// A ConstBuffer is laid out as an iovec, so a span of them is passed to
// sendmsg as it is.
static_assert(sizeof(ConstBuffer) == sizeof(iovec) && offsetof(ConstBuffer, data) == offsetof(iovec, iov_base) &&
              offsetof(ConstBuffer, size) == offsetof(iovec, iov_len));

namespace {

int fd_of(Handle h) { return static_cast<int>(h); }

// Wraps an errno value as an error_code in the system category, the category that would_block,
// timed_out, refused and reset test.
std::error_code code(int e) { return {e, std::system_category()}; }
Error fail(int e) { return err(std::system_category().message(e)); }

const sockaddr* sa(const SocketAddress& a) { return reinterpret_cast<const sockaddr*>(a.storage.data()); }
sockaddr* sa(SocketAddress& a) { return reinterpret_cast<sockaddr*>(a.storage.data()); }

// poll(), resumed with the time that is left when a signal interrupts it.
int poll_resumed(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
  int r = ::poll(fds, count, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
  if (r >= 0 || errno != EINTR) return r;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int ms = -1;
    if (timeout.count() >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A passed deadline clamps to 0, so the retry checks readiness once without waiting instead
      // of handing poll a negative wait, which means no limit.
      ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    r = ::poll(fds, count, ms);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// True when the handle became ready, false when the timeout ran out, an Error when poll failed.
Result<bool> wait_one(Handle h, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd_of(h), events, 0};
  int r = poll_resumed(&p, 1, timeout);
  if (r < 0) return fail(errno);
  return r > 0;
}

// Reads errno, so it must follow the call whose failure it reports with nothing in between.
Io io_of(ssize_t n) {
  if (n >= 0) return Io{static_cast<std::size_t>(n), {}};
  return Io{0, code(errno)};
}

}  // namespace

// Closes the descriptor at most once; a second reset does nothing.
void Socket::reset() {
  if (h_ != kInvalid) ::close(fd_of(h_));
  h_ = kInvalid;
}

// Resolves host to stream addresses of either family, in getaddrinfo's order; AI_NUMERICSERV keeps
// the decimal port text from a service-name lookup.
Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return err(rc == EAI_SYSTEM ? std::string(::strerror(errno)) : std::string(::gai_strerror(rc)));
  std::vector<SocketAddress> out;
  for (addrinfo* it = found; it; it = it->ai_next) {
    // Entries with no address or too large for the storage are skipped, so a successful lookup can
    // still return an empty list.
    if (!it->ai_addr || it->ai_addrlen > sizeof(SocketAddress::storage)) continue;
    SocketAddress a;
    std::memcpy(a.storage.data(), it->ai_addr, it->ai_addrlen);
    a.length = static_cast<std::uint32_t>(it->ai_addrlen);
    out.push_back(a);
  }
  ::freeaddrinfo(found);
  return out;
}

std::error_code last_error() { return code(errno); }
bool would_block(const std::error_code& e) {
  return e.category() == std::system_category() && (e.value() == EAGAIN || e.value() == EWOULDBLOCK);
}
bool timed_out(const std::error_code& e) {
  // A receive or send time-out (SO_RCVTIMEO) that ran out reads EAGAIN.
  return e.category() == std::system_category() &&
         (e.value() == ETIMEDOUT || e.value() == EAGAIN || e.value() == EWOULDBLOCK);
}
bool refused(const std::error_code& e) { return e.category() == std::system_category() && e.value() == ECONNREFUSED; }
// Both a reset by the peer and an aborted connection count as a reset.
bool reset(const std::error_code& e) {
  return e.category() == std::system_category() && (e.value() == ECONNRESET || e.value() == ECONNABORTED);
}
std::error_code timeout_error() { return code(ETIMEDOUT); }
std::error_code broken_pipe_error() { return code(EPIPE); }
std::string error_text(const std::error_code& e) { return e.message(); }

// The socket starts non-blocking so connect returns at once with EINPROGRESS and poll can bound
// the wait. Every failure also stores its code in failure when given, so callers can test it with
// refused or timed_out.
Result<Socket> connect(const SocketAddress& to, std::chrono::milliseconds timeout, ConnectOptions options,
                       std::error_code* failure) {
  auto failed = [&](int e) -> Result<Socket> {
    if (failure) *failure = code(e);
    return fail(e);
  };
  Socket s(::socket(sa(to)->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return failed(errno);
  if (::connect(fd_of(s.handle()), sa(to), to.length) < 0) {
    if (errno != EINPROGRESS) return failed(errno);
    pollfd p{fd_of(s.handle()), POLLOUT, 0};
    int r = poll_resumed(&p, 1, timeout);
    if (r < 0) return failed(errno);
    if (r == 0) return failed(ETIMEDOUT);
    int e = 0;
    socklen_t len = sizeof e;
    if (::getsockopt(fd_of(s.handle()), SOL_SOCKET, SO_ERROR, &e, &len) != 0) return failed(errno);
    // Writability only means the attempt ended; a refused or unreachable connection shows up as
    // the pending socket error.
    if (e) return failed(e);
  }
  // Back to blocking unless the caller asked to keep it non-blocking; the flag was needed only for
  // the timed connect. A failed TCP_NODELAY below is ignored.
  if (!options.nonblocking) {
    int flags = ::fcntl(fd_of(s.handle()), F_GETFL);
    if (flags < 0 || ::fcntl(fd_of(s.handle()), F_SETFL, flags & ~O_NONBLOCK) < 0) return failed(errno);
  }
  if (options.nodelay) {
    int one = 1;
    ::setsockopt(fd_of(s.handle()), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return s;
}

// Binding to port 0 lets the kernel pick a free loopback port, read back below; the bound,
// non-listening socket holds it for as long as the returned HeldPort keeps it.
Result<HeldPort> hold_loopback_port() {
  const SocketAddress at = loopback(0);
  Socket s(::socket(sa(at)->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return fail(errno);
  int one = 1;
  if (::setsockopt(fd_of(s.handle()), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd_of(s.handle()), sa(at), at.length) != 0)
    return fail(errno);
  TRY(bound, local_address(s.handle()));
  return HeldPort{std::move(s), bound.port()};
}

// address_in_use is set only when bind or listen fails with EADDRINUSE, so a caller can try
// another port; a failed SO_REUSEADDR is ignored.
Result<Socket> listen(const SocketAddress& at, ListenOptions options, bool* address_in_use) {
  if (address_in_use) *address_in_use = false;
  Socket s(::socket(sa(at)->sa_family, SOCK_STREAM | SOCK_CLOEXEC | (options.nonblocking ? SOCK_NONBLOCK : 0), 0));
  if (!s.valid()) return fail(errno);
  if (options.reuse_address) {
    int one = 1;
    ::setsockopt(fd_of(s.handle()), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  if (::bind(fd_of(s.handle()), sa(at), at.length) < 0 || ::listen(fd_of(s.handle()), options.backlog) < 0) {
    int e = errno;
    if (address_in_use) *address_in_use = e == EADDRINUSE;
    return fail(e);
  }
  return s;
}

// Retries on EINTR. With a non-blocking listener and nothing pending, would_block is set along
// with the Error, so callers test the flag, not the message. The new socket is close-on-exec and
// blocking, as accept4 gets no SOCK_NONBLOCK.
Result<Socket> accept(const Socket& listener, bool* would_block) {
  if (would_block) *would_block = false;
  for (;;) {
    int fd = ::accept4(fd_of(listener.handle()), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Socket(fd);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (would_block) *would_block = true;
      return err("");
    }
    return fail(errno);
  }
}

Result<SocketAddress> local_address(Handle h) {
  SocketAddress a;
  socklen_t len = sizeof(sockaddr_storage);
  if (::getsockname(fd_of(h), sa(a), &len) != 0) return fail(errno);
  a.length = len;
  return a;
}

Result<SocketAddress> peer_address(Handle h) {
  SocketAddress a;
  socklen_t len = sizeof(sockaddr_storage);
  if (::getpeername(fd_of(h), sa(a), &len) != 0) return fail(errno);
  a.length = len;
  return a;
}

Result<void> set_nonblocking(Handle h, bool on) {
  int flags = ::fcntl(fd_of(h), F_GETFL);
  if (flags < 0) return fail(errno);
  int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  if (wanted != flags && ::fcntl(fd_of(h), F_SETFL, wanted) < 0) return fail(errno);
  return {};
}

Result<void> set_nodelay(Handle h, bool on) {
  int value = on ? 1 : 0;
  if (::setsockopt(fd_of(h), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) return fail(errno);
  return {};
}

namespace {
// 2500 ms becomes 2 s and 500000 µs; zero sets no time-out, so a blocked call waits without limit.
Result<void> set_time_option(Handle h, int option, std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  if (::setsockopt(fd_of(h), SOL_SOCKET, option, &tv, sizeof tv) != 0) return fail(errno);
  return {};
}
}  // namespace

Result<void> set_receive_timeout(Handle h, std::chrono::milliseconds t) { return set_time_option(h, SO_RCVTIMEO, t); }
Result<void> set_send_timeout(Handle h, std::chrono::milliseconds t) { return set_time_option(h, SO_SNDTIMEO, t); }

// The copy is a new close-on-exec descriptor for the same socket: closing one leaves the other
// open, while shutdown affects both.
Result<Socket> duplicate(Handle h) {
  int fd = ::fcntl(fd_of(h), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(errno);
  return Socket(fd);
}

// Shutdown::send stops only sending, so the peer sees end of stream while replies can still be
// read; any other value stops both directions. The result is ignored.
void shutdown(Handle h, Shutdown how) { (void)::shutdown(fd_of(h), how == Shutdown::send ? SHUT_WR : SHUT_RDWR); }

// Writes readable and writable back into each entry and returns poll's count of entries with
// events; up to 16 entries use a stack array, more a heap vector.
Result<int> poll(std::span<PollEntry> entries, std::chrono::milliseconds timeout) {
  constexpr std::size_t kOnStack = 16;
  pollfd stack[kOnStack];
  std::vector<pollfd> heap;
  pollfd* fds = stack;
  if (entries.size() > kOnStack) {
    heap.resize(entries.size());
    fds = heap.data();
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    short events = 0;
    if (entries[i].want_read) events |= POLLIN;
    if (entries[i].want_write) events |= POLLOUT;
    fds[i] = pollfd{fd_of(entries[i].handle), events, 0};
  }
  int r = poll_resumed(fds, entries.size(), timeout);
  if (r < 0) return fail(errno);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const short got = fds[i].revents;
    // An error, hang-up or invalid handle counts as ready on whichever side was asked for, so the
    // caller's next read or write returns the error instead of waiting.
    const bool broken = got & (POLLERR | POLLHUP | POLLNVAL);
    entries[i].readable = entries[i].want_read && ((got & POLLIN) || broken);
    entries[i].writable = entries[i].want_write && ((got & POLLOUT) || broken);
  }
  return r;
}

Result<bool> wait_readable(Handle h, std::chrono::milliseconds timeout) { return wait_one(h, POLLIN, timeout); }
Result<bool> wait_writable(Handle h, std::chrono::milliseconds timeout) { return wait_one(h, POLLOUT, timeout); }

// dont_wait makes this one call non-blocking on a blocking socket; a count of 0 for a non-zero
// size means the peer closed its side.
Io recv(Handle h, void* data, std::size_t size, bool dont_wait) {
  ssize_t n;
  do n = ::recv(fd_of(h), data, size, dont_wait ? MSG_DONTWAIT : 0);
  while (n < 0 && errno == EINTR);
  return io_of(n);
}

Io send(Handle h, const void* data, std::size_t size, bool dont_wait) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  const int flags = MSG_NOSIGNAL | (dont_wait ? MSG_DONTWAIT : 0);
  ssize_t n;
  do n = ::send(fd_of(h), data, size, flags);
  while (n < 0 && errno == EINTR);
  return io_of(n);
}

// At most IOV_MAX buffers go per call and the write may be partial, so the byte count can cover
// less than all buffers; the caller sends the rest.
Io send_buffers(Handle h, std::span<const ConstBuffer> buffers, bool dont_wait) {
  msghdr msg{};
  msg.msg_iov = const_cast<iovec*>(reinterpret_cast<const iovec*>(buffers.data()));
  msg.msg_iovlen = std::min<std::size_t>(buffers.size(), IOV_MAX);
  const int flags = MSG_NOSIGNAL | (dont_wait ? MSG_DONTWAIT : 0);
  ssize_t n;
  do n = ::sendmsg(fd_of(h), &msg, flags);
  while (n < 0 && errno == EINTR);
  return io_of(n);
}

// The caller's offset moves only when bytes were sent, e.g. 4096 sent from 8192 leaves it at
// 12288.
Io send_file(Handle out, files::File::Handle in, std::uint64_t& offset, std::size_t count) {
  off_t at = static_cast<off_t>(offset);
  ssize_t n;
  do n = ::sendfile(fd_of(out), static_cast<int>(in), &at, count);
  while (n < 0 && errno == EINTR);
  if (n > 0) offset = static_cast<std::uint64_t>(at);
  return io_of(n);
}

// Reads back the name of a datagram socket connected to target to learn the local address routing
// picks; returns nothing for an empty target or on any failed step.
std::optional<SocketAddress> source_address_for(const SocketAddress& target) {
  if (target.length == 0) return std::nullopt;
  const int family = sa(target)->sa_family;
  Socket s(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return std::nullopt;
  if (family == AF_INET) {
    SocketAddress any = any_ipv4(0);
    if (::bind(fd_of(s.handle()), sa(any), any.length) != 0) return std::nullopt;
  }
  // A datagram socket's connect sends nothing; it only picks the route.
  if (::connect(fd_of(s.handle()), sa(target), target.length) != 0) return std::nullopt;
  auto local = local_address(s.handle());
  if (!local) return std::nullopt;
  return *local;
}

// An eventfd is both read and written through one descriptor, so only read_ is set and wake falls
// back to it while write_ stays invalid.
Result<Waker> Waker::make() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return fail(errno);
  Waker w;
  w.read_ = fd;
  return w;
}

Waker::Waker(Waker&& o) noexcept : read_(o.read_), write_(o.write_) {
  o.read_ = kInvalid;
  o.write_ = kInvalid;
}

Waker& Waker::operator=(Waker&& o) noexcept {
  if (this != &o) {
    if (read_ != kInvalid) ::close(fd_of(read_));
    if (write_ != kInvalid) ::close(fd_of(write_));
    read_ = o.read_;
    write_ = o.write_;
    o.read_ = kInvalid;
    o.write_ = kInvalid;
  }
  return *this;
}

Waker::~Waker() {
  if (read_ != kInvalid) ::close(fd_of(read_));
  if (write_ != kInvalid) ::close(fd_of(write_));
}

Handle Waker::handle() const { return read_; }

// Adds 1 to the eventfd counter, making the handle readable; the descriptor is non-blocking, so a
// write that cannot complete fails at once and is ignored.
void Waker::wake() {
  std::uint64_t one = 1;
  (void)!::write(fd_of(write_ != kInvalid ? write_ : read_), &one, sizeof one);
}

// One read returns the whole counter and resets it to zero, consuming any number of wakes
// together; with nothing pending it fails with EAGAIN, which is ignored.
void Waker::drain() {
  std::uint64_t count = 0;
  (void)!::read(fd_of(read_), &count, sizeof count);
}

// A failing getifaddrs gives an empty list; interfaces that are down are skipped unless
// include_down.
std::vector<LocalAddress> local_ipv4_addresses(bool include_down) {
  std::vector<LocalAddress> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    if (!include_down && !(it->ifa_flags & IFF_UP)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    // Any 127.x.x.x address is left out too, also on interfaces without the loopback flag.
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {0};
    if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    LocalAddress a;
    a.interface_name = it->ifa_name ? it->ifa_name : "";
    a.address = text;
    if (it->ifa_netmask && it->ifa_netmask->sa_family == AF_INET)
      a.prefix = static_cast<unsigned>(
          std::popcount(ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr)));
    out.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace tarvo::platform::net
