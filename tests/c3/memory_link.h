// A panel link over fixed input bytes that records what is written; it
// ends like a closed connection when the input runs out.
#pragma once

#include <chrono>
#include <deque>

#include "c3/frame.h"
#include "c3/link.h"

namespace tarvo::c3::testing {

class MemoryLink : public Link {
 public:
  explicit MemoryLink(Bytes input = {}) : input_(input.begin(), input.end()) {}
  Result<void> write_all(std::span<const std::uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {};
  }
  Result<void> read_exact(std::span<std::uint8_t> buffer) override {
    if (buffer.size() > input_.size()) {
      input_.clear();
      return err(kClosedText);
    }
    for (auto& b : buffer) {
      b = input_.front();
      input_.pop_front();
    }
    return {};
  }
  void set_read_timeout(std::chrono::milliseconds) override {}
  void shutdown() override {}
  std::size_t unread() const { return input_.size(); }
  Bytes written;

 private:
  std::deque<std::uint8_t> input_;
};

}  // namespace tarvo::c3::testing
