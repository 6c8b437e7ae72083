// A panel link whose replies may come late: each request written is
// answered (command 11 from `logs`, in order; anything else with an empty
// success), but the reply to request number n (from 0) lets `late[n]`
// reads time out before it arrives, and with `cut[n]` only that many of its
// bytes arrive before the next read times out for good. Replies come in
// the order of their requests, as on a TCP stream. No time passes: a
// time-out is the link's answer, not a wait.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "c3/frame.h"
#include "c3/link.h"
#include "support.h"

namespace tarvo::c3::testing {

class LateLink : public Link {
 public:
  std::deque<Bytes> logs;
  std::map<int, int> late;
  std::map<int, std::size_t> cut;
  std::vector<int> commands;  // of the requests written, in order

  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    int n = static_cast<int>(commands.size());
    commands.push_back(bytes[2]);
    Bytes payload;
    if (bytes[2] == command::kRealTimeLog && !logs.empty()) {
      payload = std::move(logs.front());
      logs.pop_front();
    }
    Bytes frame = panel_reply(200, payload);
    if (cut.count(n)) frame.resize(cut[n]);
    replies_.push_back({std::move(frame), late.count(n) ? late[n] : 0, cut.count(n) > 0});
    return {};
  }

  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) {
      while (input_.empty()) {
        if (replies_.empty()) return err(cut_off_ ? kTimeoutText : kClosedText);
        Pending& next = replies_.front();
        if (next.waits > 0) {
          --next.waits;
          return err(kTimeoutText);
        }
        input_.insert(input_.end(), next.bytes.begin(), next.bytes.end());
        cut_off_ = next.cut_off;
        replies_.pop_front();
      }
      b = input_.front();
      input_.pop_front();
    }
    return {};
  }

  void set_read_timeout(std::chrono::milliseconds) override {}
  void shutdown() override {}

 private:
  struct Pending {
    Bytes bytes;
    int waits = 0;
    bool cut_off = false;
  };
  std::deque<Pending> replies_;
  std::deque<std::uint8_t> input_;
  bool cut_off_ = false;
};

}  // namespace tarvo::c3::testing
