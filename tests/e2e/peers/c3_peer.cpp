// A ZKTeco C3 panel on 127.0.0.1 for the door runs (the panel suite's
// FakePanel, no password). Prints
//   port <n>
// once it listens, then one line per request other than the real-time log
// polls,
//   request <monotonic ns> <command> <data in hex>
// (a door command is command 5 with the data 01 <door> 01 <seconds> 00),
// and one line per real-time log reply that hands out records, as the
// panel answers it (the panel forgets them then),
//   handed <monotonic ns> <connection> <records in hex>
// Reads commands from its standard input, one a line:
//   swipe <card> <door> <event> <inout>
// puts one log record of that card at the PC's local time now (the clock
// the program sets the panel to) in the panel's real-time log, and answers
//   queued
// It ends when its standard input closes.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "c3/support.h"

namespace {

using tarvo::c3::Bytes;

std::mutex output;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void say(const std::string& line) {
  std::lock_guard lock(output);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The panel's packed local time: 31-day months and 372-day years from 2000.
std::uint32_t packed_now() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  std::uint32_t days =
      static_cast<std::uint32_t>((local.tm_year + 1900 - 2000) * 372 + local.tm_mon * 31 + (local.tm_mday - 1));
  return days * 86400u + static_cast<std::uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One fixed 16-byte log record.
Bytes record(std::uint32_t card, std::uint8_t door, std::uint8_t event, std::uint8_t inout) {
  Bytes out;
  put32(out, card);
  put32(out, 0);     // PIN: the panel knows no user for a card it does not hold
  out.push_back(1);  // verified by card
  out.push_back(door);
  out.push_back(event);
  out.push_back(inout);
  put32(out, packed_now());
  return out;
}

std::string hex(const Bytes& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : data) out += {digits[b >> 4], digits[b & 15]};
  return out.empty() ? "-" : out;
}

}  // namespace

int main() {
  tarvo::c3::testing::FakePanel panel;
  std::mutex log_mutex;
  std::deque<Bytes> log;
  std::vector<std::string> handed;  // printed by the watcher below, not while the panel answers
  panel.set_hook([&](const tarvo::c3::testing::PanelRequest& r) -> std::optional<tarvo::c3::testing::PanelAnswer> {
    if (r.command != tarvo::c3::command::kRealTimeLog) return std::nullopt;
    Bytes records;
    std::lock_guard lock(log_mutex);
    if (!log.empty()) {
      records = std::move(log.front());
      log.pop_front();
      handed.push_back("handed " + std::to_string(monotonic_ns()) + " " + std::to_string(r.connection) + " " +
                       hex(records));
    }
    return tarvo::c3::testing::PanelAnswer::ok(std::move(records));
  });
  say("port " + std::to_string(panel.port()));

  std::atomic<bool> done{false};
  std::thread watcher([&] {
    std::size_t seen = 0;
    while (!done) {
      std::vector<std::string> lines;
      {
        std::lock_guard lock(log_mutex);
        lines.swap(handed);
      }
      for (const auto& l : lines) say(l);
      auto requests = panel.requests();
      if (requests.size() > seen) {
        long long at = monotonic_ns();
        for (; seen < requests.size(); ++seen) {
          const auto& r = requests[seen];
          if (r.command == tarvo::c3::command::kRealTimeLog || r.command == tarvo::c3::command::kRealTimeLogText)
            continue;
          say("request " + std::to_string(at) + " " + std::to_string(r.command) + " " + hex(r.data));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb;
    unsigned long card = 0;
    unsigned door = 0, event = 0, inout = 0;
    if (words >> verb >> card >> door >> event >> inout && verb == "swipe") {
      {
        std::lock_guard lock(log_mutex);
        log.push_back(record(static_cast<std::uint32_t>(card), static_cast<std::uint8_t>(door),
                             static_cast<std::uint8_t>(event), static_cast<std::uint8_t>(inout)));
      }
      say("queued");
    } else {
      say("unknown " + line);
    }
  }
  done = true;
  watcher.join();
  return 0;
}
