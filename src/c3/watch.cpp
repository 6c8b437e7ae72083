#include "c3/watch.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "c3/records.h"

namespace tarvo::c3 {

// What one run of a watcher remembers: whether the panel answers command
// 11 in a form other than fixed records, and the records already sent
// (panels repeat a record in later polls).
struct Panels::Run {
  static constexpr std::size_t kRemembered = 256;
  bool text_log = false;
  std::deque<std::string> order;
  std::unordered_set<std::string> seen;

  // False when the record was sent already.
  bool first_time(const LogRecord& r) {
    std::string key = std::to_string(r.card) + "|" + std::to_string(r.pin) + "|" + std::to_string(r.door) + "|" +
                      std::to_string(r.event) + "|" + std::to_string(r.inout) + "|" + std::to_string(r.verify) + "|" +
                      format_time(r.time);
    if (!seen.insert(key).second) return false;
    order.push_back(std::move(key));
    if (order.size() > kRemembered) {
      seen.erase(order.front());
      order.pop_front();
    }
    return true;
  }
};

namespace {

Result<std::vector<LogRecord>> read_log(C3Session& session, bool& text_log) {
  if (!text_log) {
    TRY(payload, c3_request(session, command::kRealTimeLog));
    if (payload.size() % kFixedRecordSize == 0) return fixed_records(payload);
    text_log = true;  // from now on, starting with this poll
  }
  TRY(payload, c3_request(session, command::kRealTimeLogText));
  return text_records(payload);
}

// The records of a log reply that came late.
std::vector<LogRecord> late_records(const LateLog& log, bool& text_log) {
  if (log.command == command::kRealTimeLogText) return text_records(log.payload);
  if (log.payload.size() % kFixedRecordSize == 0) return fixed_records(log.payload);
  text_log = true;
  return {};
}

}  // namespace

Panels::Panels(Clock& clock, Timing timing) : clock_(clock), timing_(timing) {}

Panels::~Panels() {
  {
    std::lock_guard lock(threads_mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (const auto& entry : registry_.entries()) entry->watching.store(false);
  std::vector<Watcher> watchers;
  {
    std::lock_guard lock(threads_mutex_);
    watchers.swap(watchers_);
  }
  for (auto& w : watchers) w.thread.join();
}

Panels& Panels::process() {
  static Panels* panels = new Panels();  // outlives detached gate tasks and the watchers
  return *panels;
}

std::optional<std::int32_t> Panels::utc_offset() const {
  std::int64_t offset = offset_.load();
  if (offset == kNoOffset) return std::nullopt;
  return static_cast<std::int32_t>(offset);
}

OpenContext Panels::open_context() const { return OpenContext{clock_, timing_, utc_offset()}; }

json Panels::watch(const std::vector<PanelConfig>& panels, std::int32_t utc_offset_minutes, platform::Shell& channel) {
  platform::Shell* none = nullptr;
  channel_.compare_exchange_strong(none, &channel);
  offset_.store(std::clamp(utc_offset_minutes, -kMaxUtcOffset, kMaxUtcOffset));

  std::unordered_set<std::string> listed;
  for (const auto& panel : panels) listed.insert(panel_key(panel.host, panel.port));
  for (const auto& panel : panels) {
    auto entry = registry_.entry(panel);
    entry->set_config(panel);
    entry->watching.store(true);
    if (!entry->running.exchange(true)) start_watcher(entry);
  }
  for (const auto& entry : registry_.entries())
    if (!listed.count(entry->key())) entry->watching.store(false);
  return statuses();
}

json Panels::statuses() const {
  json list = json::array();
  for (const auto& entry : registry_.entries()) list.push_back(entry->status().to_json());
  return list;
}

std::size_t Panels::watchers_started() const {
  std::lock_guard lock(threads_mutex_);
  return started_;
}

std::size_t Panels::watchers_running() const {
  std::lock_guard lock(threads_mutex_);
  return static_cast<std::size_t>(
      std::count_if(watchers_.begin(), watchers_.end(), [](const Watcher& w) { return !w.done->load(); }));
}

void Panels::start_watcher(std::shared_ptr<PanelEntry> entry) {
  std::lock_guard lock(threads_mutex_);
  if (closing_) return;
  std::erase_if(watchers_, [](Watcher& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  ++started_;
  watchers_.push_back({std::thread([this, entry = std::move(entry), done] {
                         watch_loop(entry);
                         done->store(true);
                       }),
                       done});
}

void Panels::watch_loop(const std::shared_ptr<PanelEntry>& entry) {
  for (;;) {
    Run run;
    while (entry->watching.load() && !closing()) pause(poll(*entry, run));

    std::unique_ptr<C3Session> session;
    {
      std::lock_guard hold(entry->session_mutex);
      session = std::move(entry->session);
    }
    c3_close(std::move(session), timing_.close_timeout);
    report(*entry, false, std::nullopt, std::nullopt);
    entry->running.exchange(false);
    // A watch that came while this run was ending found the flag still set
    // and started nobody: this thread goes on for it.
    if (closing() || !entry->watching.load() || entry->running.exchange(true)) return;
  }
}

milliseconds Panels::poll(PanelEntry& entry, Run& run) {
  const OpenContext context = open_context();
  std::optional<std::string> serial;
  std::optional<std::string> failure;
  std::vector<LogRecord> records;
  std::vector<LateLog> late;
  bool clock_set = false;
  {
    std::lock_guard hold(entry.session_mutex);
    auto opened = c3_open(entry, context);
    if (!opened) {
      failure = opened.error();
    } else {
      C3Session& session = **opened;
      serial = session.serial;
      bool polled_before = std::exchange(session.polled_once, true);
      std::size_t unanswered = session.unanswered.size();
      auto read = read_log(session, run.text_log);
      clock_set = session.clock_set;
      // The first poll of a connection whose clock could not be set reads
      // records whose time nobody knows.
      bool keep = polled_before || clock_set;
      if (!read) {
        failure = read.error();
        // This poll's reply is still to come: it is read before the next
        // request's, and its records are this poll's.
        if (session.unanswered.size() > unanswered) session.unanswered.back().keep = keep;
        if (session.broken) c3_drop(entry);
      } else if (keep) {
        records = std::move(*read);
      }
    }
    // Replies that came late, read by this poll or by a door command since
    // the last one: older than this poll's records.
    late = take_late_logs(entry);
  }
  if (failure) report(entry, false, std::nullopt, failure);
  else report(entry, true, serial, std::nullopt);

  json events = json::array();
  auto add = [&](const LogRecord& record, bool record_clock_set) {
    if (!run.first_time(record)) return;
    std::int64_t at =
        record_clock_set ? instant_ms(record.time, context.utc_offset.value_or(0)) : clock_.unix_seconds() * 1000;
    events.push_back(event_json(record, at));
  };
  for (const auto& log : late) {
    if (!log.keep) continue;
    for (const auto& record : late_records(log, run.text_log)) add(record, log.clock_set);
  }
  for (const auto& record : records) add(record, clock_set);
  if (!events.empty()) emit("c3-events", json{{"panel", entry.key()}, {"events", std::move(events)}});
  return failure ? timing_.retry_pause : timing_.poll_pause;
}

void Panels::report(PanelEntry& entry, bool online, std::optional<std::string> serial,
                    std::optional<std::string> error) {
  if (auto changed = entry.write_status(online, std::move(serial), std::move(error)))
    emit("c3-status", changed->to_json());
}

void Panels::emit(std::string_view event, const json& payload) {
  if (auto* shell = channel_.load()) shell->emit(event, payload);
}

void Panels::pause(milliseconds duration) {
  std::unique_lock lock(threads_mutex_);
  wake_.wait_for(lock, duration, [&] { return closing_; });
}

bool Panels::closing() const {
  std::lock_guard lock(threads_mutex_);
  return closing_;
}

}  // namespace tarvo::c3
