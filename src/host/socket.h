// Blocking TCP sockets on the loopback interface with a time limit on every
// wait, and a stream over them that Boost.Beast can read and write.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include "platform/net.h"
#include "util/result.h"

namespace tarvo {

// An owned socket, closed on destruction.
class Socket : public platform::net::Socket {
 public:
  using platform::net::Socket::Socket;
  Socket() = default;
  Socket(platform::net::Socket&& s) noexcept : platform::net::Socket(std::move(s)) {}
  platform::net::Handle fd() const { return handle(); }
};

// Connects to 127.0.0.1:`port`, giving up after `timeout`. The socket is
// blocking unless `nonblocking` (TimedStream works with either). A socket
// that connected to itself is refused (see connected_to_itself).
Result<Socket> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, bool nonblocking = false);

// Whether a connected socket's own address is its peer's. A loopback connect
// to a port of the system's ephemeral range that nobody listens on may be
// given that very port as its own and connect to itself (TCP's simultaneous
// open): it then reads back what it writes, and holds the port that a worker
// is about to listen on. Such a socket found no listener.
bool connected_to_itself(platform::net::Handle h);

// A port on 127.0.0.1 that was free a moment ago: bound with port 0, read
// back, closed.
Result<std::uint16_t> pick_loopback_port();

// A socket as a Beast synchronous stream. Each read or write waits at most
// its time-out for the socket to become ready, then fails with timed_out.
// With a minimum rate, every window of time must also move a minimum of
// bytes, so a peer can't stretch an exchange by moving a byte now and then
// (nor bank a credit of time with one early burst).
class TimedStream {
 public:
  TimedStream(platform::net::Handle fd, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
      : fd_(fd), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  void set_read_timeout(std::chrono::milliseconds t) { read_timeout_ = t; }
  platform::net::Handle fd() const { return fd_; }

  // From now on the reads and writes together must move at least
  // `bytes_per_second` × `window` bytes in every `window`: a wait fails with
  // timed_out at the end of a window that fell short. 0 turns the rule off.
  void set_min_rate(std::size_t bytes_per_second, std::chrono::milliseconds window) {
    min_rate_ = bytes_per_second;
    window_ = window;
    window_bytes_ = std::max<std::uint64_t>(1, bytes_per_second * static_cast<std::uint64_t>(window.count()) / 1000);
    rate_start_ = std::chrono::steady_clock::now();
    moved_ = 0;
  }
  void clear_min_rate() { min_rate_ = 0; }

  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
      boost::asio::mutable_buffer b = *it;
      if (b.size() == 0) continue;
      return read_into(b.data(), b.size(), ec);
    }
    ec = {};
    return 0;
  }
  template <class MutableBufferSequence>
  std::size_t read_some(const MutableBufferSequence& buffers) {
    boost::system::error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  // Writes as much of the whole sequence as one system call takes (a
  // message head goes out in one piece, not one piece per field).
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
    platform::net::ConstBuffer iov[kMaxIov];
    int count = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && count < kMaxIov; ++it) {
      boost::asio::const_buffer b = *it;
      if (b.size() == 0) continue;
      iov[count++] = platform::net::ConstBuffer{b.data(), b.size()};
    }
    if (count == 0) {
      ec = {};
      return 0;
    }
    return write_from(iov, count, ec);
  }
  template <class ConstBufferSequence>
  std::size_t write_some(const ConstBufferSequence& buffers) {
    boost::system::error_code ec;
    std::size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  std::size_t read_into(void* data, std::size_t size, boost::system::error_code& ec);
  static constexpr int kMaxIov = 64;
  std::size_t write_from(const platform::net::ConstBuffer* iov, int count, boost::system::error_code& ec);
  // `timeout`, shortened to what the minimum rate still allows.
  std::chrono::milliseconds limit(std::chrono::milliseconds timeout) const;
  void moved(std::size_t n);
  // Whether the current window ended short of the minimum rate.
  bool behind() const;

  platform::net::Handle fd_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::size_t min_rate_ = 0;
  std::chrono::milliseconds window_{0};
  std::uint64_t window_bytes_ = 0;
  std::chrono::steady_clock::time_point rate_start_;  // of the current window
  std::uint64_t moved_ = 0;                           // within it
};

}  // namespace tarvo
