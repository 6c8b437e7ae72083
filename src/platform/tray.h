// Tray icons. The Linux implementation uses libayatana-appindicator.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarvo::platform {

struct TrayMenuItem {
  std::string id;
  std::string text;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

// The defaults describe a single left-button release.
struct TrayClick {
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
  bool double_click = false;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::vector<unsigned char> icon_png;  // empty: no image
  // Called with the id of the chosen entry from `menu`, so each item's id should tell the items
  // apart.
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // The id given in the TrayOptions at creation.
  virtual const std::string& id() const = 0;
  virtual Result<void> set_menu(const std::vector<TrayMenuItem>& menu) = 0;
  virtual Result<void> set_tooltip(const std::string& tooltip) = 0;
};

// Creates and keeps the program's tray icons (window thread only).
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Takes the options by value, so a caller can move the callbacks and icon bytes in. The returned
  // pointer does not own the tray; the host keeps it.
  virtual Result<Tray*> create(TrayOptions options) = 0;
  virtual Tray* find(const std::string& id) = 0;
};

}  // namespace tarvo::platform
