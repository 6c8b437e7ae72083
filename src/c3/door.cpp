// The c3 arm of gate opening.
#include "c3/watch.h"

namespace tarvo::c3 {

Result<void> Panels::open_door(const PanelConfig& panel, std::uint8_t door, std::uint8_t seconds) {
  auto entry = registry_.entry(panel);
  std::lock_guard hold(entry->session_mutex);
  const OpenContext context = open_context();
  auto attempt = [&]() -> Result<void> {
    TRY(session, c3_open(*entry, context));
    return c3_control_output(*session, door, seconds);
  };

  Result<void> outcome = attempt();
  if (!outcome) {
    c3_drop(*entry);
    if (attempt()) outcome = Result<void>();
    else c3_drop(*entry);
  }
  // A watched panel keeps its connection for its watcher.
  if (!entry->watching.load()) c3_close(std::move(entry->session), timing_.close_timeout);
  return outcome;
}

}  // namespace tarvo::c3
