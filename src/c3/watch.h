// The panels of this process: the registry, the gym's UTC offset, the
// channel that carries "c3-events" and "c3-status" to every window, and one
// watcher thread per watched panel.
//
// A watcher polls its panel's real-time log over the entry's shared
// connection every 300 ms (3 s after a failure), holding the session lock
// for the whole of one poll, so that a door command on that panel waits for
// the poll in progress and never interleaves with it. Statuses are written
// after the session lock is released; "c3-status" is sent when one changes.
//
// A record the panel hands out is gone from the panel, so a poll whose
// reply is late (the read gave up, nothing of the reply had come yet) keeps
// its connection: the reply is read before the next request's, whoever
// makes it, and its records are the next poll's events. Only a connection
// whose late reply does not come within a few more waits is dropped.
//
// `watch` runs on the window thread and never waits for a panel: a panel
// whose settings change keeps its connection until its watcher (or a gate
// opening) next takes the session lock, which closes it and opens a new one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "c3/panel.h"
#include "platform/shell.h"

namespace tarvo::c3 {

inline constexpr std::int32_t kMaxUtcOffset = 840;

class Panels {
 public:
  explicit Panels(Clock& clock = system_clock(), Timing timing = {});
  // Stops every watcher and waits for it.
  ~Panels();
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;

  // The process-wide panels (never destroyed).
  static Panels& process();

  PanelRegistry& registry() { return registry_; }
  // None until the first `watch`.
  std::optional<std::int32_t> utc_offset() const;
  OpenContext open_context() const;

  // Watches exactly the listed panels (a new entry takes the listed
  // settings, an existing one is updated to them), stops the watchers of
  // the others, keeps the offset clamped to -840..840, and keeps the first
  // channel it is given. Answers the status list.
  json watch(const std::vector<PanelConfig>& panels, std::int32_t utc_offset_minutes, platform::Shell& channel);

  // The status record of every entry, as last written.
  json statuses() const;

  // Opens `door` of `panel` for `seconds`; one more try on a fresh
  // connection after a failure (the first failure's text is the
  // answer). An unwatched panel's connection is closed afterwards. Call
  // with the gate's device lock held.
  Result<void> open_door(const PanelConfig& panel, std::uint8_t door, std::uint8_t seconds);

  // Watcher threads started so far, and those still running.
  std::size_t watchers_started() const;
  std::size_t watchers_running() const;

 private:
  struct Run;

  void start_watcher(std::shared_ptr<PanelEntry> entry);
  void watch_loop(const std::shared_ptr<PanelEntry>& entry);
  // One poll; the pause to take before the next.
  milliseconds poll(PanelEntry& entry, Run& run);
  void report(PanelEntry& entry, bool online, std::optional<std::string> serial, std::optional<std::string> error);
  void emit(std::string_view event, const json& payload);
  void pause(milliseconds duration);
  bool closing() const;

  Clock& clock_;
  const Timing timing_;
  PanelRegistry registry_;
  static constexpr std::int64_t kNoOffset = INT64_MIN;
  std::atomic<std::int64_t> offset_{kNoOffset};
  std::atomic<platform::Shell*> channel_{nullptr};

  struct Watcher {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex threads_mutex_;
  std::condition_variable wake_;
  bool closing_ = false;
  std::vector<Watcher> watchers_;
  std::size_t started_ = 0;
};

}  // namespace tarvo::c3
