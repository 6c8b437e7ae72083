#include "c3/clock.h"

namespace tarvo::c3 {
namespace {

class SystemClock : public Clock {
 public:
  std::int64_t unix_seconds() override {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::floor<std::chrono::seconds>(now).count();
  }
  std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock* clock = new SystemClock();  // used by threads that run until exit
  return *clock;
}

}  // namespace tarvo::c3
