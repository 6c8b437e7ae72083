// The gate-box listener's shared state: the listener slot, the last bind
// failure and every box that sent a valid swipe since start. Created empty
// (no listener, no error, no boxes). Each part has its own lock; boxes_listen
// holds the slot lock for its whole run and takes the error lock inside it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/server.h"

namespace tarvo {

struct BoxRecord {
  std::string ip;  // empty when the peer address is unknown
  std::string last_card;
  std::uint64_t last_seen = 0;  // ms since 1970
  std::uint32_t script = 0;
};

namespace boxes {

struct Shared {
  std::mutex listener_mutex;
  std::unique_ptr<http::Server> server;  // under listener_mutex
  std::uint16_t port = 0;                // as asked for
  // Stopped listeners whose last requests may still be answered.
  std::vector<std::unique_ptr<http::Server>> retired;

  std::mutex error_mutex;
  std::optional<std::string> error;

  std::mutex boxes_mutex;
  std::map<std::string, BoxRecord> boxes;  // by ip, byte order
};

}  // namespace boxes

// The managed state named `boxes`. Tearing it down (tests) stops the listener
// and waits for requests being answered.
class BoxesState {
 public:
  BoxesState();
  ~BoxesState();
  BoxesState(const BoxesState&) = delete;
  BoxesState& operator=(const BoxesState&) = delete;

  boxes::Shared& shared() { return *shared_; }
  const std::shared_ptr<boxes::Shared>& share() { return shared_; }

 private:
  std::shared_ptr<boxes::Shared> shared_;
};

}  // namespace tarvo
