#include "host/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <system_error>

namespace tarvo {

namespace {

std::string os_text(int code) { return std::system_category().message(code); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Waits for `events` on `fd` for at most `timeout`: 1 ready, 0 timed out,
// -1 failed (errno set).
int wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
  }
}

// wait_for for a stream: false with `ec` set (timed out, or the system's
// error) when `fd` did not become ready.
bool wait_ready(int fd, short events, std::chrono::milliseconds timeout, boost::system::error_code& ec) {
  int r = wait_for(fd, events, timeout);
  if (r == 0) ec = boost::asio::error::timed_out;
  if (r < 0) ec.assign(errno, boost::system::system_category());
  return r > 0;
}

}  // namespace

Result<Socket> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, bool nonblocking) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) return err(os_text(errno));
  sockaddr_in a = loopback(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    if (errno != EINPROGRESS) return err(os_text(errno));
    int r = wait_for(s.fd(), POLLOUT, timeout);
    if (r < 0) return err(os_text(errno));
    if (r == 0) return err(os_text(ETIMEDOUT));
    int e = 0;
    socklen_t len = sizeof e;
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &e, &len);
    if (e) return err(os_text(e));
  }
  if (!nonblocking) ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

Result<std::uint16_t> pick_loopback_port() {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return err(os_text(errno));
  sockaddr_in a = loopback(0);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return err(os_text(errno));
  socklen_t len = sizeof a;
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len) < 0) return err(os_text(errno));
  return static_cast<std::uint16_t>(ntohs(a.sin_port));
}

std::chrono::milliseconds TimedStream::limit(std::chrono::milliseconds timeout) const {
  if (min_rate_ == 0) return timeout;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(rate_start_ + window_ -
                                                                    std::chrono::steady_clock::now());
  if (left.count() < 0) left = std::chrono::milliseconds(0);
  return std::min(timeout, left);
}

bool TimedStream::behind() const {
  return min_rate_ != 0 && std::chrono::steady_clock::now() >= rate_start_ + window_;
}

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
    if (!wait_ready(fd_, POLLIN, limit(read_timeout_), ec)) return 0;
    ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ec.assign(errno, boost::system::system_category());
      return 0;
    }
    if (n == 0) {
      ec = boost::asio::error::eof;
      return 0;
    }
    ec = {};
    moved(static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }
}

// A socket is nearly always ready to be written: the write is tried first
// and waited for only when it would block.
std::size_t TimedStream::write_from(const iovec* iov, int count, boost::system::error_code& ec) {
  for (bool wait = false;; wait = true) {
    if (behind()) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
    if (wait && !wait_ready(fd_, POLLOUT, limit(write_timeout_), ec)) return 0;
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(iov);
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd_, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ec.assign(errno, boost::system::system_category());
      return 0;
    }
    ec = {};
    moved(static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }
}

}  // namespace tarvo
