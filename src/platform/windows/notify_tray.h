// Tray icons in the notification area through Shell_NotifyIconW. The icons
// belong to one hidden window that the host makes on the thread of its first
// create() (the window thread): the shell's notifications, the menu (shown
// with TrackPopupMenuEx on a right click or the menu key) and every callback
// run there. The window is a hidden top-level one rather than a message-only
// one, so that it receives the "TaskbarCreated" broadcast and puts the icons
// back when Explorer restarts.
//
// Window thread only, like the interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace tarvo::platform {

class NotifyTrayHost : public TrayHost {
 public:
  NotifyTrayHost();
  ~NotifyTrayHost() override;
  NotifyTrayHost(const NotifyTrayHost&) = delete;
  NotifyTrayHost& operator=(const NotifyTrayHost&) = delete;

  // One icon per id; a second tray with an id in use is an error.
  Result<Tray*> create(TrayOptions options) override;
  Tray* find(const std::string& id) override;

  // The HWND that receives the icons' notifications, and the message and
  // icon number tray `id` is notified with (0 when there is no such tray).
  // For diagnostics and tests.
  void* native_window() const;
  unsigned notify_message() const;
  unsigned native_icon_id(const std::string& id);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform
