/*
 * Keeps one PanelEntry per panel key and manages each entry's cached C3Session. PanelRegistry
 * hands out shared entries, created on first sight, and remembers their creation order. Each entry
 * guards its settings with a generation counter and its status with a separate lock, so
 * write_status can report only real changes. c3_open reuses the cached session while its
 * generation matches, otherwise it closes the session and connects anew. Log replies a session
 * read out of the way move to the entry whenever the session is closed, dropped or taken from, so
 * take_late_logs returns them oldest first.
 */
#include "c3/panel.h"

#include <iterator>

#include "util/text.h"

namespace tarvo::c3 {

namespace {

// 21600 seconds is the 6 hours after which a cached connection's clock is set again.
constexpr std::chrono::seconds kClockAge{21600};

// Moves the log replies the cached connection read out of the way to the
// entry, after those it holds already.
void keep_late_logs(PanelEntry& entry) {
  if (!entry.session) return;
  auto& late = entry.session->late_logs;
  // These are appended after the entry's own, which keeps the order oldest first.
  entry.late_logs.insert(entry.late_logs.end(), std::make_move_iterator(late.begin()),
                         std::make_move_iterator(late.end()));
  late.clear();
}

}  // namespace

std::string panel_key(const std::string& host, std::uint16_t port) {
  // Only the host is trimmed, so " gate " and "gate" on the same port share one entry.
  return std::string(trim(host)) + ":" + std::to_string(port);
}

json PanelStatus::to_json() const {
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return json{{"panel", panel},
              {"watching", watching},
              {"online", online},
              {"serial", text_or_null(serial)},
              {"error", text_or_null(error)}};
}

PanelEntry::PanelEntry(PanelConfig config) : key_(panel_key(config.host, config.port)), config_(std::move(config)) {
  status_.panel = key_;
}

PanelConfig PanelEntry::config() const {
  std::lock_guard lock(config_mutex_);
  return config_;
}

std::uint64_t PanelEntry::generation() const {
  std::lock_guard lock(config_mutex_);
  return generation_;
}

std::pair<PanelConfig, std::uint64_t> PanelEntry::versioned_config() const {
  std::lock_guard lock(config_mutex_);
  return {config_, generation_};
}

bool PanelEntry::set_config(const PanelConfig& config) {
  std::lock_guard lock(config_mutex_);
  // Identical settings leave the generation alone, so sending the same config again keeps the
  // cached connection.
  if (config == config_) return false;
  config_ = config;
  ++generation_;
  return true;
}

PanelStatus PanelEntry::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

std::optional<PanelStatus> PanelEntry::write_status(bool online, std::optional<std::string> serial,
                                                    std::optional<std::string> error) {
  // The atomic flag is read before the status lock is taken and needs no lock of its own.
  bool now_watching = watching.load();
  std::lock_guard lock(status_mutex_);
  bool changed = status_.online != online || status_.serial != serial || status_.error != error ||
                 status_.watching != now_watching;
  status_.online = online;
  status_.serial = std::move(serial);
  status_.error = std::move(error);
  status_.watching = now_watching;
  // The fields are stored even when nothing changed; only the return value tells whether anything
  // differed.
  if (!changed) return std::nullopt;
  return status_;
}

std::shared_ptr<PanelEntry> PanelRegistry::entry(const PanelConfig& config) {
  std::string key = panel_key(config.host, config.port);
  std::lock_guard lock(mutex_);
  // operator[] inserts an empty slot for a new key; an existing entry is returned with its own
  // settings, not with `config`.
  auto& slot = by_key_[key];
  if (!slot) {
    slot = std::make_shared<PanelEntry>(config);
    in_order_.push_back(slot);
  }
  return slot;
}

std::vector<std::shared_ptr<PanelEntry>> PanelRegistry::entries() const {
  std::lock_guard lock(mutex_);
  return in_order_;
}

Result<C3Session*> c3_open(PanelEntry& entry, const OpenContext& context) {
  // The settings changed since this session opened. Its late logs are saved before it is closed so
  // none are lost.
  if (entry.session && entry.session->generation != entry.generation()) {
    keep_late_logs(entry);
    c3_close(std::move(entry.session), context.timing.close_timeout);
  }
  if (auto* session = entry.session.get()) {
    bool due = context.clock.monotonic() - session->clock_instant > kClockAge;
    // Without an offset the clock is never set here, and the result of c3_set_clock is ignored, so
    // a failed re-clock still returns the session.
    if (context.utc_offset && (due || session->clock_waits_offset)) {
      session->clock_waits_offset = false;
      (void)c3_set_clock(*session, *context.utc_offset, context.clock);
    }
    return session;
  }
  // Settings and generation are read under one lock, so the stored generation matches the settings
  // the connection actually used.
  auto [config, generation] = entry.versioned_config();
  TRY(session, c3_connect(config, context));
  session->generation = generation;
  entry.session = std::move(session);
  return entry.session.get();
}

void c3_drop(PanelEntry& entry) {
  keep_late_logs(entry);
  entry.session.reset();
}

std::vector<LateLog> take_late_logs(PanelEntry& entry) {
  keep_late_logs(entry);
  // exchange leaves the entry's list empty.
  return std::exchange(entry.late_logs, {});
}

}  // namespace tarvo::c3
