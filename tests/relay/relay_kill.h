// The program killed under load: the probe program (relay_probe) is started,
// terminals post uploads of mixed sizes, the probe is killed outright at a
// random moment, started again, and the queue is left to drain. Every upload
// answered OK must reach the gym server; duplicates (sent again after a kill
// between delivery and removal) are counted, not failures.
#pragma once

#include <atomic>
#include <map>
#include <random>
#include <set>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "relay/support.h"
#include "util/path_text.h"

namespace tarvo::testing {

// relay_probe, built next to the test program.
inline std::filesystem::path probe_program() {
  auto self = platform::current_exe();
  if (!self) throw std::runtime_error("current_exe: " + self.error());
  return self->parent_path() / platform::executable_name("relay_probe");
}

// `name` as found on the search path when it has no folder, else as given.
inline std::filesystem::path find_program(const std::string& name) {
  auto given = path_from_utf8(name);
  if (given.has_parent_path()) return given;
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  for (std::size_t at = 0; at <= list.size();) {
    auto end = list.find(platform::path_list_separator(), at);
    if (end == std::string::npos) end = list.size();
    auto candidate = path_from_utf8(list.substr(at, end - at)) / platform::executable_name(name);
    if (end > at && platform::is_executable_file(candidate)) return candidate;
    at = end + 1;
  }
  return given;
}

// A program run as a child, killed (SIGKILL, or its job terminated) when
// done with. It prints "port {n}" once it listens (the probe's first line).
class Probe {
 public:
  // relay_probe <data> <upstream | -> <retry pause ms>
  Probe(const std::filesystem::path& data, const std::string& upstream, const std::string& pause_ms = "50")
      : Probe(std::vector<std::string>{path_to_utf8(probe_program()), path_to_utf8(data), upstream, pause_ms}) {}

  explicit Probe(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = find_program(args.at(0));
    spec.args.assign(args.begin() + 1, args.end());
    spec.out = platform::Stdio::piped;
    auto started = platform::spawn_in_job(spec);
    if (!started) throw std::runtime_error("spawn: " + started.error());
    child_.emplace(std::move(*started));
    // Up to the first line break or the end of its output.
    char c;
    for (;;) {
      auto n = child_->read_stdout(&c, 1);
      if (!n || *n == 0 || c == '\n') break;
      if (c != '\r') first_line_ += c;
    }
    child_->close_stdout();
    if (first_line_.starts_with("port ")) port_ = static_cast<std::uint16_t>(std::stoi(first_line_.substr(5)));
  }
  ~Probe() { kill(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool started() const { return first_line_.starts_with("port "); }
  const std::string& first_line() const { return first_line_; }
  std::uint16_t port() const { return port_; }
  void kill() {
    if (!child_) return;
    (void)child_->kill();
    child_->wait();
    child_.reset();
  }

 private:
  std::optional<platform::Child> child_;
  std::uint16_t port_ = 0;
  std::string first_line_;
};

// Uploads still in the queue folder of the relay whose data folder is `data`.
inline std::size_t queued_files(const std::filesystem::path& data) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(data / "fingerprint" / "queue", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".up") ++n;
  return n;
}

struct KillTally {
  int trials = 0;
  std::size_t acknowledged = 0;  // posts answered OK before the kill
  std::size_t lost = 0;          // acknowledged and never delivered
  std::size_t duplicates = 0;    // deliveries beyond the first of an upload
  std::string failure;           // empty when every trial ran to its end
};

// One kill trial over a fresh data folder; adds to `tally`.
inline void kill_trial(std::mt19937& random, KillTally& tally) {
  static const std::size_t sizes[] = {0, 1, 90, 4096, 70000, 1 << 20};
  constexpr int kTerminals = 3;
  ++tally.trials;
  TempDir dir;
  Upstream up;
  std::set<std::string> acknowledged;
  std::mutex mutex;
  {
    Probe program(dir.path, up.base());
    if (!program.started()) {
      tally.failure = "probe did not start: " + program.first_line();
      return;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> terminals;
    for (int t = 0; t < kTerminals; ++t)
      terminals.emplace_back([&, t, seed = random()] {
        std::mt19937 pick(seed);
        for (int i = 0; !stop; ++i) {
          std::string id = std::to_string(t) + "-" + std::to_string(i);
          std::string body(sizes[pick() % std::size(sizes)], static_cast<char>('a' + i % 26));
          auto r = request(program.port(), "POST", "/iclock/cdata?SN=K" + std::to_string(t) + "&table=OPERLOG&id=" + id,
                           body);
          if (r.status == 0) return;  // the program is gone
          if (r.status == 200) {
            std::lock_guard lock(mutex);
            acknowledged.insert(id);
          }
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
    program.kill();
    stop = true;
    for (auto& t : terminals) t.join();
  }
  {
    Probe again(dir.path, "-");  // the restored flusher delivers without a relay_start
    if (!again.started()) {
      tally.failure = "probe did not start again: " + again.first_line();
      return;
    }
    if (!eventually([&] { return queued_files(dir.path) == 0; }, std::chrono::seconds(60))) {
      tally.failure = "the queue did not drain after the restart";
      return;
    }
  }
  std::map<std::string, int> delivered;
  for (const auto& s : up.seen()) {
    auto at = s.target.find("&id=");
    if (s.method == "POST" && at != std::string::npos) ++delivered[s.target.substr(at + 4)];
  }
  tally.acknowledged += acknowledged.size();
  for (const auto& id : acknowledged)
    if (!delivered.count(id)) ++tally.lost;
  for (const auto& [id, n] : delivered) tally.duplicates += static_cast<std::size_t>(n - 1);
}

}  // namespace tarvo::testing
