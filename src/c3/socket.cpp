#include "c3/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gate/text.h"

namespace tarvo::c3 {
namespace {

Error io_error(int code) {
  switch (code) {
    case ECONNRESET:
    case ECONNABORTED:
      return err(kClosedText);
    case EAGAIN:
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
      return err(kTimeoutText);
    default:
      return err(std::strerror(code));
  }
}

timeval timeval_of(std::chrono::milliseconds d) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(d.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
  return tv;
}

class TcpLink : public Link {
 public:
  explicit TcpLink(int fd) : fd_(fd) {}
  ~TcpLink() override { ::close(fd_); }

  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return io_error(errno);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    while (!buffer.empty()) {
      ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return io_error(errno);
      if (n == 0) return err(kClosedText);
      buffer = buffer.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  void set_read_timeout(std::chrono::milliseconds timeout) override {
    timeval tv = timeval_of(timeout);
    (void)setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  void shutdown() override { (void)::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

}  // namespace

Result<PanelAddress> resolve_panel(const std::string& host, std::uint16_t port) {
  std::string name(gate::trim(host));
  std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &found); rc != 0) {
    std::string reason = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return err(host + ": " + reason);
  }
  if (!found) return err(host + ": no address");
  PanelAddress address;
  std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
  address.length = found->ai_addrlen;
  freeaddrinfo(found);
  return address;
}

Dialed dial(const PanelAddress& address, std::chrono::milliseconds timeout) {
  using Failure = Dialed::Failure;
  auto failed = [](Failure kind, int code) { return Dialed{nullptr, kind, std::strerror(code)}; };
  auto connect_failure = [&](int code) {
    if (code == ECONNREFUSED) return failed(Failure::refused, code);
    if (code == ETIMEDOUT) return failed(Failure::timed_out, code);
    return failed(Failure::other, code);
  };

  int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return failed(Failure::other, errno);
  auto link = std::make_unique<TcpLink>(fd);  // closes fd on every way out

  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  if (::connect(fd, target, address.length) != 0) {
    if (errno != EINPROGRESS) return connect_failure(errno);
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return failed(Failure::other, errno);
    if (ready == 0) return connect_failure(ETIMEDOUT);
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return failed(Failure::other, errno);
    if (failure != 0) return connect_failure(failure);
  }

  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return failed(Failure::setup, errno);
  timeval tv = timeval_of(timeout);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return failed(Failure::setup, errno);
  int one = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return Dialed{std::move(link), Failure::none, {}};
}

}  // namespace tarvo::c3
