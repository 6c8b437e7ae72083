// The panel registry: one entry per panel ("{trimmed host}:{port}") for the
// life of the process, shared by gate opening and the panel's watcher, each
// with one cached connection.
//
// Lock order: a gate's device lock, then the registry (briefly), then the
// entry's session lock, then (briefly) its configuration lock. The status
// lock is never taken while the session lock is held, and neither the
// configuration nor the status lock is held while waiting on the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "c3/session.h"
#include "util/json.h"

namespace tarvo::c3 {

// "{host}:{port}", host without surrounding white space.
std::string panel_key(const std::string& host, std::uint16_t port);

struct PanelStatus {
  std::string panel;
  bool watching = false;
  bool online = false;
  std::optional<std::string> serial;
  std::optional<std::string> error;

  // {panel, watching, online, serial, error}
  json to_json() const;
};

class PanelEntry {
 public:
  explicit PanelEntry(PanelConfig config);

  // Settings. Replacing them with different ones makes the cached
  // connection stale: its next user closes it and opens a new one.
  PanelConfig config() const;
  std::uint64_t generation() const;
  // Both at once.
  std::pair<PanelConfig, std::uint64_t> versioned_config() const;
  // True when the settings changed.
  bool set_config(const PanelConfig& config);

  // The cached connection; use only with `session_mutex` held.
  std::mutex session_mutex;
  std::unique_ptr<C3Session> session;
  // Log replies read on connections since dropped, for the watcher's next
  // poll (under `session_mutex`).
  std::vector<LateLog> late_logs;

  // "{trimmed host}:{port}", fixed at creation.
  const std::string& key() const { return key_; }

  PanelStatus status() const;
  // Stores online, serial, error and the current watching flag; the new
  // record when any of the four changed.
  std::optional<PanelStatus> write_status(bool online, std::optional<std::string> serial,
                                          std::optional<std::string> error);

  std::atomic<bool> watching{false};  // the panel is to be watched
  std::atomic<bool> running{false};   // a watcher thread runs for it

 private:
  const std::string key_;
  mutable std::mutex config_mutex_;
  PanelConfig config_;
  std::uint64_t generation_ = 0;

  mutable std::mutex status_mutex_;
  PanelStatus status_;
};

class PanelRegistry {
 public:
  // The entry of the panel, created with `config` when there is none (an
  // existing entry keeps its settings).
  std::shared_ptr<PanelEntry> entry(const PanelConfig& config);
  // Every entry, in the order they were created.
  std::vector<std::shared_ptr<PanelEntry>> entries() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<PanelEntry>> by_key_;
  std::vector<std::shared_ptr<PanelEntry>> in_order_;
};

// The entry's cached connection, or a new one stored in its slot. A cached
// connection is re-clocked when its clock is more than 6 hours old (or was
// never set for want of the offset), and replaced when the entry's settings
// changed since it was opened. Call with the session lock held.
Result<C3Session*> c3_open(PanelEntry& entry, const OpenContext& context);

// Empties the slot, closing the socket without a goodbye (after a failure).
// The log replies the connection had read out of the way stay with the
// entry.
void c3_drop(PanelEntry& entry);

// The log replies read out of the way so far, on the cached connection and
// on those before it, oldest first; taken out.
std::vector<LateLog> take_late_logs(PanelEntry& entry);

}  // namespace tarvo::c3
