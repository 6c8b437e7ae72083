// The gym server role's shared state behind one lock. This PC serves the gym
// while `status.serving` is true; the close-to-tray rule reads it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"

namespace tarvo {

enum class HostPhase : std::uint8_t { off = 0, preparing = 1, starting = 2, online = 3, error = 4 };

const char* phase_name(HostPhase phase);

struct HostStatus {
  HostPhase phase = HostPhase::off;
  bool serving = false;
  std::optional<std::string> local_url;
  std::optional<std::string> public_url;
  std::optional<std::string> mode;
  std::optional<std::string> error;
  std::optional<std::string> detail;
};

json to_json(const HostStatus& status);

struct Host {
  std::mutex mutex;
  HostStatus status;
  std::uint64_t generation = 0;

  bool serving() {
    std::lock_guard lock(mutex);
    return status.serving;
  }
};

// The reset step (caller holds the lock): a new generation, the role's
// processes stopped, the status cleared to "off".
void reset_host(Host& host);

// The stop on the shell's exit event: reset under the lock, no event.
void stop_host_on_exit(Host& host);

}  // namespace tarvo
