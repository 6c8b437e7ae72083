/*
 * Loopback connection helpers and the out-of-line work of TimedStream. read_into and write_from
 * share one loop: check whether the rate window has run out, wait for readiness within limit(),
 * make the system call, retry on would-block, and map results to Boost error codes. Every
 * successful transfer feeds moved(), which starts a new rate window once the current one has moved
 * its quota.
 */
#include "host/socket.h"

#include <algorithm>
#include <system_error>

namespace tarvo {

namespace net = platform::net;

namespace {

// A wait for a stream: false with `ec` set (timed out, or the system's
// error) when `fd` did not become ready.
bool wait_ready(net::Handle fd, bool write, std::chrono::milliseconds timeout, boost::system::error_code& ec) {
  // A failed wait reports the system's error; a wait that merely ran out reports timed_out.
  auto r = write ? net::wait_writable(fd, timeout) : net::wait_readable(fd, timeout);
  if (!r) {
    ec.assign(net::last_error().value(), boost::system::system_category());
    return false;
  }
  if (!*r) ec = boost::asio::error::timed_out;
  return *r;
}

}  // namespace

Result<Socket> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, bool nonblocking) {
  TRY(s, net::connect(net::loopback(port), timeout, net::ConnectOptions{nonblocking, true}));
  // A connect that met itself is turned into an error, so callers such as the readiness loop treat
  // it as nothing listening.
  if (connected_to_itself(s.handle()))
    return err("nothing listens on 127.0.0.1:" + std::to_string(port) + " (the connection met itself)");
  return Socket(std::move(s));
}

bool connected_to_itself(net::Handle h) {
  auto own = net::local_address(h);
  auto peer = net::peer_address(h);
  // When either address can't be read, the socket is not counted as self-connected.
  return own && peer && own->port() == peer->port() && own->host() == peer->host();
}

Result<std::uint16_t> pick_loopback_port() {
  // Port 0 lets the system choose; the listening socket closes when `s` goes out of scope, so the
  // port can be taken by anyone afterwards.
  TRY(s, net::listen(net::loopback(0), net::ListenOptions{1, false, false}));
  TRY(a, net::local_address(s.handle()));
  return a.port();
}

// Example: a 10 s window that began 7 s ago and a 30 s timeout give 3 s; once the window has ended
// the result is 0 and behind() reports it.
std::chrono::milliseconds TimedStream::limit(std::chrono::milliseconds timeout) const {
  if (min_rate_ == 0) return timeout;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(rate_start_ + window_ - std::chrono::steady_clock::now());
  if (left.count() < 0) left = std::chrono::milliseconds(0);
  return std::min(timeout, left);
}

bool TimedStream::behind() const { return min_rate_ != 0 && std::chrono::steady_clock::now() >= rate_start_ + window_; }

// Bytes beyond the quota are not carried into the next window, so one large burst earns no extra
// time.
void TimedStream::moved(std::size_t n) {
  if (min_rate_ == 0) return;
  moved_ += n;
  if (moved_ >= window_bytes_) {  // this window is met: the next one starts
    rate_start_ = std::chrono::steady_clock::now();
    moved_ = 0;
  }
}

std::size_t TimedStream::read_into(void* data, std::size_t size, boost::system::error_code& ec) {
  for (;;) {
    if (behind()) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
    if (!wait_ready(fd_, false, limit(read_timeout_), ec)) return 0;
    net::Io io = net::recv(fd_, data, size, true);
    // Would-block goes round the loop again, rechecking the window before the next wait.
    if (io.failed() && net::would_block(io.error)) continue;
    if (io.failed()) {
      ec.assign(io.error.value(), boost::system::system_category());
      return 0;
    }
    // Zero bytes from a ready socket means the peer closed its side.
    if (io.bytes == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    ec = {};
    moved(io.bytes);
    return io.bytes;
  }
}

// A socket is nearly always ready to be written: the write is tried first
// and waited for only when it would block.
std::size_t TimedStream::write_from(const net::ConstBuffer* iov, int count, boost::system::error_code& ec) {
  // The first pass sends without waiting; only a would-block makes the next pass wait for
  // writability.
  for (bool wait = false;; wait = true) {
    if (behind()) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
    if (wait && !wait_ready(fd_, true, limit(write_timeout_), ec)) return 0;
    net::Io io = net::send_buffers(fd_, std::span<const net::ConstBuffer>(iov, static_cast<std::size_t>(count)), true);
    if (io.failed() && net::would_block(io.error)) continue;
    if (io.failed()) {
      ec.assign(io.error.value(), boost::system::system_category());
      return 0;
    }
    ec = {};
    moved(io.bytes);
    return io.bytes;
  }
}

}  // namespace tarvo
