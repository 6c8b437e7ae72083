// Tray icons through libayatana-appindicator (StatusNotifierItem). Icons are
// written as PNG files to `icon_dir`, since indicators load them by name.
//
// Window thread only: every method, and every callback a tray makes, runs on
// the GTK main thread. Creating a tray needs an open GDK display; without a
// session bus the indicator library only warns, and the tray still answers
// its interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace tarvo::platform {

class AppIndicatorTrayHost : public TrayHost {
 public:
  explicit AppIndicatorTrayHost(std::string icon_dir);
  ~AppIndicatorTrayHost() override;
  AppIndicatorTrayHost(const AppIndicatorTrayHost&) = delete;
  AppIndicatorTrayHost& operator=(const AppIndicatorTrayHost&) = delete;

  // One indicator per id; a second tray with an id in use is an error.
  Result<Tray*> create(TrayOptions options) override;
  Tray* find(const std::string& id) override;

  // The AppIndicator* of tray `id`, or null. For diagnostics and tests.
  void* native_indicator(const std::string& id);

  // Shared with the session-bus filter that recognises secondary activations.
  struct Activations;

 private:
  void watch_session_bus();

  std::string icon_dir_;
  std::vector<std::unique_ptr<Tray>> trays_;
  std::shared_ptr<Activations> activations_;
};

}  // namespace tarvo::platform
