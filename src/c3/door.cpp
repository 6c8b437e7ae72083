// The c3 arm of gate opening.
#include "c3/watch.h"
#include "gate/pulse.h"

namespace tarvo::c3 {

Result<void> Panels::open_door(const gate::C3& gate, milliseconds pulse) {
  std::uint8_t seconds = gate::panel_seconds(pulse);
  auto entry = registry_.entry(PanelConfig{gate.host, gate.port, gate.password});
  std::lock_guard hold(entry->session_mutex);
  const OpenContext context = open_context();
  auto attempt = [&]() -> Result<void> {
    TRY(session, c3_open(*entry, context));
    return c3_control_output(*session, gate.door, seconds);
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
