// The desktop shell as the program sees it: windows with web views addressed
// by label, events to the pages, the window thread's queue and exit.
// The Linux implementation is GTK + WebKitGTK (linux/gtk_shell.cpp); tests use
// a fake. Methods marked "window thread" must only be called from it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/assets.h"
#include "util/json.h"
#include "util/resolver.h"
#include "util/result.h"

namespace tarvo::platform {

// What the window shell calls back into the program with, on the window thread.
struct ShellCallbacks {
  // A command call from the page of window `label`.
  std::function<void(const std::string& label, const std::string& name, const json& args, Resolver resolver)> invoke;
  // A window event. For a close request, returning false keeps the window.
  std::function<bool(const std::string& label, bool close_requested)> window_event;
  // The exit event, once, before the loop ends.
  std::function<void()> exit_event;
};

// What a window shell takes from the program: the embedded web build it
// serves and the windows' icon.
struct ShellResources {
  const AssetTable* assets = nullptr;
  std::vector<unsigned char> window_icon;  // PNG; empty when none
};

struct WindowOptions {
  std::string label;
  std::string url;  // a path of the embedded origin ("index.html", "/g/1/entrance")
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  std::optional<int> x, y;  // logical position, when not centred
  bool fullscreen = false;
  bool focus = true;
  bool visible = true;
  bool resizable = true;
};

struct Monitor {
  std::string name;
  int x = 0, y = 0;           // physical position
  int width = 0, height = 0;  // physical size
  double scale_factor = 1.0;
};

enum class WindowRequest { show, hide, unminimize, focus, close, destroy };

class Shell {
 public:
  virtual ~Shell() = default;

  // Window thread.
  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Result<void> create_window(const WindowOptions& options) = 0;
  // Failures are reported, callers that don't care ignore them.
  virtual Result<void> window_request(std::string_view label, WindowRequest request) = 0;
  virtual Result<json> window_query(std::string_view label, std::string_view what) = 0;
  virtual Result<void> set_fullscreen(std::string_view label, bool on) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> window_monitor(std::string_view label) = 0;

  // Any thread; never waits for a page. Failed sends are dropped.
  virtual void emit(std::string_view event, const json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const json& payload) = 0;
  // Runs `task` on the window thread, later.
  virtual void post(std::function<void()> task) = 0;
  // Ends the event loop; the process exits with `code` after the exit event.
  virtual void request_exit(int code) = 0;
};

}  // namespace tarvo::platform
