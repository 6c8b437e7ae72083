/*
 * Provides TCP links to panels. dial connects within a time limit, sorts failures into refused,
 * timed out, setup or other, then makes the socket blocking with read and write time-outs equal to
 * that limit and turns off send coalescing. TcpLink loops send and recv until a whole span is
 * done, and io_error turns a reset into kClosedText and an expired time-out into kTimeoutText, the
 * text session code compares against to recognise a clean time-out.
 */
#include "c3/socket.h"

#include "util/text.h"

namespace tarvo::c3 {
namespace {

namespace net = platform::net;

Error io_error(const std::error_code& code) {
  if (net::reset(code)) return err(kClosedText);
  // A read or write that ran into its time-out.
  if (net::timed_out(code)) return err(kTimeoutText);
  return err(net::error_text(code));
}

class TcpLink : public Link {
 public:
  explicit TcpLink(net::Socket socket) : socket_(std::move(socket)) {}

  // A send may take fewer bytes than offered, so the span is advanced by the count sent until
  // empty.
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      net::Io io = net::send(socket_.handle(), bytes.data(), bytes.size());
      if (io.failed()) return io_error(io.error);
      bytes = bytes.subspan(io.bytes);
    }
    return {};
  }

  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    while (!buffer.empty()) {
      net::Io io = net::recv(socket_.handle(), buffer.data(), buffer.size());
      if (io.failed()) return io_error(io.error);
      // recv returning zero bytes means the panel closed the connection, reported like a reset.
      if (io.bytes == 0) return err(kClosedText);
      buffer = buffer.subspan(io.bytes);
    }
    return {};
  }

  // A failure to change the time-out is ignored; the previous time-out stays.
  void set_read_timeout(std::chrono::milliseconds timeout) override {
    (void)net::set_receive_timeout(socket_.handle(), timeout);
  }

  void shutdown() override { net::shutdown(socket_.handle(), net::Shutdown::both); }

 private:
  net::Socket socket_;
};

}  // namespace

Result<PanelAddress> resolve_panel(const std::string& host, std::uint16_t port) {
  auto found = net::resolve(std::string(trim(host)), port);
  if (!found) return err(host + ": " + found.error());
  // A resolution with no results is an error; otherwise only the first address is used.
  if (found->empty()) return err(host + ": no address");
  return found->front();
}

Dialed dial(const PanelAddress& address, std::chrono::milliseconds timeout) {
  using Failure = Dialed::Failure;
  auto failed = [](Failure kind, const std::string& reason) { return Dialed{nullptr, kind, reason}; };

  std::error_code code;
  auto connected = net::connect(address, timeout, net::ConnectOptions{true, false}, &code);
  if (!connected) {
    if (net::refused(code)) return failed(Failure::refused, connected.error());
    if (code == net::timeout_error()) return failed(Failure::timed_out, connected.error());
    return failed(Failure::other, connected.error());
  }
  net::Socket socket = std::move(connected).value();  // closed on every way out
  const net::Handle h = socket.handle();
  // Blocking mode lets the receive and send time-outs set next bound each read and write.
  if (auto r = net::set_nonblocking(h, false); !r) return failed(Failure::setup, r.error());
  if (auto r = net::set_receive_timeout(h, timeout); !r) return failed(Failure::setup, r.error());
  if (auto r = net::set_send_timeout(h, timeout); !r) return failed(Failure::setup, r.error());
  (void)net::set_nodelay(h, true);
  // Turning off coalescing is best effort; its failure does not fail the dial.
  return Dialed{std::make_unique<TcpLink>(std::move(socket)), Failure::none, {}};
}

}  // namespace tarvo::c3
