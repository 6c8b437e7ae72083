// TCP and UDP sockets as the modules use them: connections and listeners with
// a time limit on every wait, readiness polling, and the PC's own IPv4
// addresses. A socket never raises a signal when its peer has gone; a write to
// a closed connection fails with an error instead.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "util/result.h"

namespace tarvo::platform::net {

// A socket's handle: a descriptor, or the system's socket handle.
using Handle = std::intptr_t;
inline constexpr Handle kInvalid = -1;

// An owned socket, closed on destruction.
class Socket {
 public:
  Socket() = default;
  explicit Socket(Handle h) : h_(h) {}
  Socket(Socket&& o) noexcept : h_(o.release()) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { reset(); }

  Handle handle() const { return h_; }
  bool valid() const { return h_ != kInvalid; }
  Handle release() {
    Handle h = h_;
    h_ = kInvalid;
    return h;
  }
  void reset();

 private:
  Handle h_ = kInvalid;
};

// An IPv4 or IPv6 socket address, held opaquely.
struct SocketAddress {
  std::array<std::byte, 128> storage{};
  std::uint32_t length = 0;

  bool is_ipv4() const;
  // "192.168.1.20" or "fe80::1", without the port.
  std::string host() const;
  std::uint16_t port() const;
};

// 127.0.0.1:port, 0.0.0.0:port, or a dotted IPv4 address (nothing when
// `dotted` is not one).
SocketAddress loopback(std::uint16_t port);
SocketAddress any_ipv4(std::uint16_t port);
std::optional<SocketAddress> ipv4(const std::string& dotted, std::uint16_t port);

// Every TCP address of host:port (a name or a numeric address), in the
// resolver's order. Fails with the resolver's text.
Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port);

// The last socket error of this thread, in the system category.
std::error_code last_error();
bool would_block(const std::error_code& e);
// What kind of failure a socket error is, for callers that answer some
// differently; their texts stay the system's.
bool timed_out(const std::error_code& e);  // also a receive or send time-out that ran out
bool refused(const std::error_code& e);    // nothing listens at the address
bool reset(const std::error_code& e);      // the peer reset or aborted the connection
// The system's codes for a wait that ran out ("Connection timed out") and
// for a peer that stopped taking bytes ("Broken pipe" where the system has
// that).
std::error_code timeout_error();
std::error_code broken_pipe_error();
// The text the system gives for a socket error code.
std::string error_text(const std::error_code& e);

struct ConnectOptions {
  bool nonblocking = false;  // the socket stays non-blocking once connected
  bool nodelay = false;      // TCP_NODELAY
};

// Connects a stream socket to `to`, giving up after `timeout` (the text of a
// time-out is the system's "Connection timed out").
// `failure`, when given, is set to the error's code on failure.
Result<Socket> connect(const SocketAddress& to, std::chrono::milliseconds timeout, ConnectOptions options = {},
                       std::error_code* failure = nullptr);

struct ListenOptions {
  int backlog = 128;
  bool reuse_address = true;  // a port in TIME_WAIT can be bound again
  bool nonblocking = false;
};

// A listening stream socket bound to `at`. `address_in_use`, when given, is
// set when the port was taken.
Result<Socket> listen(const SocketAddress& at, ListenOptions options = {}, bool* address_in_use = nullptr);

// A loopback port for a server this program starts on it (PHP's built-in
// server), chosen by the system. Where the system allows it (Linux) the port
// stays held by `socket`, bound to it and never listening: no port-0 bind and
// no outgoing connection gets it while the server starts or restarts, yet a
// server that binds with SO_REUSEADDR (as PHP's does) still listens on it.
// Windows has no such hold (there SO_REUSEADDR would let any program take the
// port), so `socket` is empty and the port only was free a moment ago.
struct HeldPort {
  Socket socket;
  std::uint16_t port = 0;
};
Result<HeldPort> hold_loopback_port();

// The next connection waiting on `listener`. On a non-blocking listener with
// none waiting, fails with an empty text and sets `would_block`.
Result<Socket> accept(const Socket& listener, bool* would_block = nullptr);

Result<SocketAddress> local_address(Handle h);
Result<SocketAddress> peer_address(Handle h);

Result<void> set_nonblocking(Handle h, bool on);
Result<void> set_nodelay(Handle h, bool on);
// Limits for each blocking receive or send (0: none); a call that runs out
// fails with an error that timed_out() recognises.
Result<void> set_receive_timeout(Handle h, std::chrono::milliseconds timeout);
Result<void> set_send_timeout(Handle h, std::chrono::milliseconds timeout);
// A second handle of the same socket, closed on its own.
Result<Socket> duplicate(Handle h);

enum class Shutdown { send, both };
void shutdown(Handle h, Shutdown how);

// Readiness of several sockets at once. `timeout` < 0 waits forever. A
// failed or hung-up socket counts as readable (its next read tells why).
struct PollEntry {
  Handle handle = kInvalid;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;  // out
  bool writable = false;  // out
};
// The number of ready entries, 0 when the time ran out. An interrupted wait
// is resumed with the time that is left.
Result<int> poll(std::span<PollEntry> entries, std::chrono::milliseconds timeout);
// One socket: true when ready, false when the time ran out.
Result<bool> wait_readable(Handle h, std::chrono::milliseconds timeout);
Result<bool> wait_writable(Handle h, std::chrono::milliseconds timeout);

// The outcome of one read or write: the bytes moved, or an error. A read of
// 0 bytes without an error is the end of the stream. `dont_wait` makes the
// call return would_block instead of waiting on a blocking socket (where the
// system can't make one call wait-free, the socket stays non-blocking
// afterwards: use it on sockets that are waited for with poll).
struct Io {
  std::size_t bytes = 0;
  std::error_code error;
  bool failed() const { return static_cast<bool>(error); }
};
Io recv(Handle h, void* data, std::size_t size, bool dont_wait = false);
Io send(Handle h, const void* data, std::size_t size, bool dont_wait = false);
struct ConstBuffer {
  const void* data;
  std::size_t size;
};
// As much of the buffers, in order, as one system call takes.
Io send_buffers(Handle h, std::span<const ConstBuffer> buffers, bool dont_wait = false);

// Sends up to `count` bytes of the file `in` from `offset` (advanced by the
// bytes sent), as far as one wait-free step takes, without copying them
// through the caller where the system can.
Io send_file(Handle out, files::File::Handle in, std::uint64_t& offset, std::size_t count);

// The local address the system would send from to reach `target` (no packet
// is sent), or nothing when there is no route.
std::optional<SocketAddress> source_address_for(const SocketAddress& target);

// Wakes a thread waiting in poll: its handle becomes readable after wake()
// until drain().
class Waker {
 public:
  static Result<Waker> make();
  Waker(Waker&&) noexcept;
  Waker& operator=(Waker&&) noexcept;
  ~Waker();
  Handle handle() const;
  void wake();
  void drain();

 private:
  Waker() = default;
  Handle read_ = kInvalid;
  Handle write_ = kInvalid;  // kInvalid when one handle does both
};

// The PC's IPv4 addresses on interfaces that are up (or on every interface,
// `include_down`), loopback excluded, in the system's order.
struct LocalAddress {
  std::string interface_name;
  std::string address;  // dotted
  unsigned prefix = 0;
};
std::vector<LocalAddress> local_ipv4_addresses(bool include_down = false);

}  // namespace tarvo::platform::net
