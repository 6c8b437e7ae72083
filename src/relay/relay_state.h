// The fingerprint-terminal relay's shared state: the persistent upload queue
// and saved upstream (kept in the "fingerprint" folder), the terminals seen
// since start, the listener slot and the outage instant of the upstream.
//
// Locks: each part has its own. The queue lock is held while an upload's
// file is written or removed and the saved lock while saved.json is written,
// so the files always match a committed state. Only the snapshot takes two
// at once: the queue lock, then the outage lock inside it. The listener lock
// is held by relay_start while it stops an old listener and binds a new one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"

namespace tarvo {

namespace platform {
class Shell;
}

struct TerminalRecord {
  std::string serial_number;
  std::string ip;               // empty when the peer address is unknown
  std::uint64_t last_seen = 0;  // ms since 1970
};

// saved.json: the upstream base and the last handshake text per terminal.
struct Saved {
  std::optional<std::string> upstream;
  std::map<std::string, std::string> handshakes;  // serial number -> text
};

// A terminal's upload not yet delivered (one file of the queue folder).
struct Upload {
  std::string path;  // the request target as received, beginning with "/iclock/"
  std::optional<std::string> content_type;
  std::string body;  // bytes as received
};

// Time bounds and clock of the relay. The program uses the defaults; tests
// shorten them by managing a RelaySettings state before the setup step.
struct RelaySettings {
  std::chrono::milliseconds connect_timeout{4000};
  std::chrono::milliseconds exchange_timeout{10000};  // request start to end of the answer
  std::chrono::milliseconds retry_pause{15000};       // flusher, after a failed delivery
  std::chrono::milliseconds outage_window{20000};     // GETs answered locally after a failure
  // The PC's clock, for the Date of the relay's own answers.
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  http::Limits limits = default_limits();

  static http::Limits default_limits() {
    http::Limits l;
    l.max_connections = 32;
    // A longer upload is refused (413) by the listener, never cut: a cut
    // upload answered OK would be a record acknowledged and lost.
    l.max_body_bytes = 8 * 1024 * 1024;
    return l;
  }
};

namespace relay {

struct ListenerSlot {
  std::unique_ptr<http::Server> server;
  std::uint16_t port = 0;  // as asked for (0 stays 0)
};

// Shared by the commands, the request threads and the flusher.
struct Shared {
  RelaySettings settings;
  std::filesystem::path fingerprint_dir;
  platform::Shell* shell = nullptr;  // events; null: none sent

  // The queue: sequence numbers of the uploads in the queue folder, oldest
  // first. The bodies stay on disk until the flusher sends them.
  std::mutex queue_mutex;
  std::deque<std::uint64_t> queue;
  std::uint64_t next_sequence = 1;
  std::condition_variable queue_signal;

  std::mutex saved_mutex;
  Saved saved;

  std::mutex terminals_mutex;
  std::map<std::string, TerminalRecord> terminals;  // by serial number, byte order

  std::mutex listener_mutex;
  std::optional<ListenerSlot> listener;
  // Stopped listeners whose last requests may still be answered; waited for
  // when the state is torn down.
  std::vector<std::unique_ptr<http::Server>> retired;

  std::mutex down_mutex;
  std::optional<std::chrono::steady_clock::time_point> upstream_down_since;

  std::atomic<bool> flusher_started{false};
  std::thread flusher;

  // Set when the state is torn down: the flusher ends, exchanges abort.
  std::atomic<bool> closing{false};
  std::mutex pause_mutex;
  std::condition_variable pause_signal;

  std::filesystem::path saved_file() const { return fingerprint_dir / "saved.json"; }
  std::filesystem::path queue_dir() const { return fingerprint_dir / "queue"; }
};

}  // namespace relay

// The managed state named `relay`. Lives until the program ends; tearing it
// down (tests) stops the listener and the flusher and waits for requests
// being answered.
class RelayState {
 public:
  // `queue`: the sequences of the uploads already in the queue folder.
  RelayState(std::filesystem::path fingerprint_dir, platform::Shell* shell, std::deque<std::uint64_t> queue,
             Saved saved, RelaySettings settings = {});
  ~RelayState();
  RelayState(const RelayState&) = delete;
  RelayState& operator=(const RelayState&) = delete;

  relay::Shared& shared() { return *shared_; }
  const std::shared_ptr<relay::Shared>& share() { return shared_; }

 private:
  std::shared_ptr<relay::Shared> shared_;
};

}  // namespace tarvo
