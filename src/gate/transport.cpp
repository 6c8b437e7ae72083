/*
 * Opens a TCP connection to a gate's host and wraps the socket in a Stream whose writes and reads
 * loop until every byte has moved. Resolution and connect errors are prefixed with the host or the
 * socket address. Errors after that are the system's text, with each time-out reported as one
 * uniform time-out error.
 */
#include "gate/transport.h"

#include <system_error>

#include "platform/net.h"
#include "util/text.h"

namespace tarvo::gate {
namespace {

namespace net = platform::net;

Error system_error(std::error_code code) {
  // A read or write that ran into its time-out.
  if (net::timed_out(code)) code = net::timeout_error();
  return err(net::error_text(code));
}

std::string address_text(const net::SocketAddress& address) {
  // IPv6 hosts are bracketed so the port separator stays unambiguous: "[fe80::1]:502".
  if (address.is_ipv4()) return address.host() + ":" + std::to_string(address.port());
  return "[" + address.host() + "]:" + std::to_string(address.port());
}

class TcpStream : public Stream {
 public:
  explicit TcpStream(net::Socket socket) : socket_(std::move(socket)) {}

  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      net::Io io = net::send(socket_.handle(), bytes.data(), bytes.size());
      if (io.failed()) return system_error(io.error);
      // send may accept fewer bytes than offered; the rest goes out on the next turn.
      bytes = bytes.subspan(io.bytes);
    }
    return {};
  }

  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    while (!buffer.empty()) {
      TRY(n, read_some(buffer));
      // A read of zero bytes means the peer closed; without this check, the loop would never end.
      if (n == 0) return err("the connection was closed before the whole answer arrived");
      buffer = buffer.subspan(n);
    }
    return {};
  }

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    net::Io io = net::recv(socket_.handle(), buffer.data(), buffer.size());
    if (io.failed()) return system_error(io.error);
    return io.bytes;
  }

 private:
  net::Socket socket_;
};

Result<void> set_timeouts(net::Handle h) {
  TRY_VOID(net::set_receive_timeout(h, kNetworkTimeout));
  TRY_VOID(net::set_send_timeout(h, kNetworkTimeout));
  (void)net::set_nodelay(h, true);  // small frames go out at once
  return {};
}

}  // namespace

Result<std::unique_ptr<Stream>> tcp_connect(const std::string& host, std::uint16_t port) {
  auto found = net::resolve(std::string(trim(host)), port);
  // The resolver's error is prefixed with the host as given, not trimmed.
  if (!found) return err(host + ": " + found.error());
  if (found->empty()) return err(host + ": no address");

  const net::SocketAddress& target = found->front();
  std::error_code code;
  auto connected = net::connect(target, kNetworkTimeout, {}, &code);
  if (!connected) return err(address_text(target) + ": " + system_error(code).text);
  net::Socket socket = std::move(connected).value();  // closed on every way out
  // A failure to set either time-out fails the connect; a failure to set no-delay does not.
  TRY_VOID(set_timeouts(socket.handle()));
  auto stream = std::make_unique<TcpStream>(std::move(socket));
  return std::unique_ptr<Stream>(std::move(stream));
}

}  // namespace tarvo::gate
