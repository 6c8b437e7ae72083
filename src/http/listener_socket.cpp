/*
 * Adapts the platform's socket send and receive calls to Transport, mapping each result to one of
 * its four statuses.
 */
#include "http/listener_core.h"

namespace tarvo::http {

namespace net = platform::net;

namespace {

Transport::Io from_net(const net::Io& io, bool reading) {
  if (!io.failed()) {
    // A successful zero-byte read means the peer stopped sending, while a zero-byte write is plain
    // ok.
    if (io.bytes == 0 && reading) return {Transport::Status::ended, 0};
    return {Transport::Status::ok, io.bytes};
  }
  if (net::would_block(io.error)) return {Transport::Status::would_block, 0};
  return {Transport::Status::failed, 0};
}

}  // namespace

Transport::Io SocketTransport::read(char* into, std::size_t room) {
  return from_net(net::recv(fd_, into, room, true), true);
}

Transport::Io SocketTransport::write(const char* from, std::size_t size) {
  return from_net(net::send(fd_, from, size, true), false);
}

}  // namespace tarvo::http
