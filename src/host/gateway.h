// The gym-PC gateway: one HTTP/1.1 listener on the loopback interface in
// front of the PHP workers. It answers its own health probe, serves the
// public stored files, and passes every other request to a free worker with
// the forwarding headers the application needs, turning failures into small
// JSON answers.
//
// Connections wait for their request heads on an event loop, without a
// thread of their own, within one deadline for the whole head; only a
// complete head takes one of a bounded number of request slots (the loop
// thread that completed it serves it, another takes over the loop). A
// complete head beyond that bound, or a connection beyond the bound of open
// connections, is answered 503 "pc_busy" and closed, so neither a flood nor
// clients that trickle their heads can take every slot. A body bound for a
// worker is received on the event loop too, before its request takes a
// slot, so clients that trickle their bodies hold no slot either. Bodies and
// answers must keep a minimum rate. Large bodies are spooled to a temporary
// file until complete and valid, large answers are relayed in pieces.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/worker_pool.h"
#include "platform/net.h"
#include "util/json.h"
#include "util/result.h"

namespace tarvo {

inline constexpr std::uint16_t kGatewayPort = 47620;
inline constexpr std::size_t kMaxRequestBody = 16 * 1024 * 1024;

// The header that carries the gateway's secret to the workers. A copy sent
// by a client is never passed on.
inline constexpr const char* kGatewaySecretHeader = "X-Tarvo-Gateway";

struct GatewayOptions {
  std::chrono::milliseconds worker_wait{30000};     // for a free worker
  std::size_t max_connections = 128;                // requests served at once (request threads)
  std::size_t max_open = 4096;                      // connections open at once, most waiting for heads
  std::chrono::milliseconds head_timeout{10000};    // a new connection's whole first request head
  std::chrono::milliseconds idle_timeout{15000};    // a kept-alive connection: until its next head is complete
  std::chrono::milliseconds client_timeout{30000};  // each read or write within a request
  std::size_t min_rate = 1024;                      // bytes/s for a request body and for reading the answer,
  std::chrono::milliseconds rate_window{5000};      // met in every window of this length
  std::size_t memory_body = 256 * 1024;             // larger bodies are spooled, larger answers relayed in pieces
  // Bodies are received on the event loop before their request takes a
  // slot. All of them together hold at most `pending_memory` bytes in memory
  // (the rest is spooled) and `pending_bytes` bytes in all; a body that would
  // pass the latter is answered 503 "pc_busy".
  std::size_t pending_memory = 32 * 1024 * 1024;
  std::uint64_t pending_bytes = 1024ull * 1024 * 1024;
  std::chrono::milliseconds upstream_connect{5000};
  std::chrono::milliseconds upstream_read{180000};
  // The server's per-start secret (ServerPaths::gateway_secret), added to
  // every request passed to a worker; empty: none is added.
  std::string secret;
};

// The listening socket. The accept loop ends once `unblock` is called; the
// socket is closed when the last holder lets go of the server.
class GatewayServer {
 public:
  ~GatewayServer();
  GatewayServer(const GatewayServer&) = delete;
  GatewayServer& operator=(const GatewayServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a port the system chooses). The address
  // is reusable at once after an earlier listener closed (connections left
  // in TIME_WAIT don't block it), but not while another socket listens on
  // it: `address_in_use` then tells that case from other failures.
  static Result<std::shared_ptr<GatewayServer>> listen(std::uint16_t port, bool* address_in_use = nullptr);

  std::uint16_t port() const { return port_; }
  void unblock();

  // For an event loop: the listening socket, and a handle that becomes
  // readable once unblocked.
  platform::net::Handle listen_fd() const { return listen_.handle(); }
  platform::net::Handle wake_fd() const { return waker_.handle(); }
  bool unblocked() const { return unblocked_; }

 private:
  GatewayServer(platform::net::Socket listen, platform::net::Waker waker, std::uint16_t port)
      : listen_(std::move(listen)), waker_(std::move(waker)), port_(port) {}
  platform::net::Socket listen_;
  platform::net::Waker waker_;
  std::uint16_t port_;
  std::atomic<bool> unblocked_{false};
};

// What every request thread shares.
struct GatewaySettings {
  std::shared_ptr<WorkerPool> pool;
  std::filesystem::path public_dir;  // data/storage/app/public
  std::string version;
  GatewayOptions options;
};

// Starts the accept thread, which ends when the server is unblocked.
std::thread spawn_gateway_thread(std::shared_ptr<GatewayServer> server, std::shared_ptr<WorkerPool> pool,
                                 std::filesystem::path public_dir, std::string version, GatewayOptions options = {});

// The gateway's own JSON answers, for tests and the accept loop.
json health_body(const std::string& version);

// The content type of a stored file by its name's extension.
const char* storage_content_type(const std::string& file_name);

// The path under the public folder of "/storage/<rest>", when every part of
// the rest is non-empty, doesn't start with "." and holds only ASCII letters,
// digits, ".", "_" and "-".
std::optional<std::filesystem::path> storage_relative_path(const std::string& rest);

}  // namespace tarvo
