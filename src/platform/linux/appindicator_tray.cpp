#include "platform/linux/appindicator_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace tarvo::platform {

namespace fs = std::filesystem;

// Indicators deliver no left clicks: a StatusNotifierItem host opens the menu
// on a click, and the library only forwards a secondary activation (usually a
// middle click) by activating the menu item chosen with
// app_indicator_set_secondary_activate_target. The tray makes its first menu
// item that target and reports such an activation as a left-button release
// through `on_click`. To tell it from the same item picked in the menu, a
// filter on the session bus notes each incoming SecondaryActivate call (on the
// bus's worker thread) and the item's activation consumes the note (on the
// window thread). Where no note exists (the library's GtkStatusIcon fallback
// activates the target itself), the activation counts as a pick of the first
// item.
struct AppIndicatorTrayHost::Activations {
  using Clock = std::chrono::steady_clock;
  // A call is dispatched to its item right after the filter sees it; a note
  // older than this belongs to a call that never reached an item.
  static constexpr std::chrono::seconds kFresh{2};

  std::mutex mutex;
  std::multimap<std::string, Clock::time_point> pending;  // object path, when the call came in
  // Window thread only.
  bool closed = false;
  GCancellable* cancel = nullptr;
  GDBusConnection* connection = nullptr;
  guint filter = 0;

  void note(const char* path) {
    std::lock_guard lock(mutex);
    if (pending.size() >= 64) pending.clear();
    pending.emplace(path, Clock::now());
  }
  bool take(const std::string& path) {
    std::lock_guard lock(mutex);
    auto now = Clock::now();
    std::erase_if(pending, [&](const auto& entry) { return now - entry.second > kFresh; });
    auto it = pending.find(path);
    if (it == pending.end()) return false;
    pending.erase(it);
    return true;
  }
};

namespace {

using Activations = AppIndicatorTrayHost::Activations;

constexpr const char* kItemPathPrefix = "/org/ayatana/NotificationItem/";

// The object path the library exports an indicator under: its id with every
// character other than an ASCII letter or digit replaced by '_'.
std::string item_path(const std::string& id) {
  std::string clean = id;
  for (char& c : clean)
    if (!g_ascii_isalnum(c)) c = '_';
  return kItemPathPrefix + clean;
}

GDBusMessage* note_secondary_activation(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  const char* member = g_dbus_message_get_member(message);
  const char* path = g_dbus_message_get_path(message);
  if (!member || !path || std::strncmp(path, kItemPathPrefix, std::strlen(kItemPathPrefix)) != 0) return message;
  if (std::strcmp(member, "SecondaryActivate") == 0 || std::strcmp(member, "XAyatanaSecondaryActivate") == 0)
    (*static_cast<std::shared_ptr<Activations>*>(data))->note(path);
  return message;
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Activations>> holder(static_cast<std::shared_ptr<Activations>*>(data));
  auto& activations = **holder;
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_finish(result, &error);
  if (!connection) {
    g_error_free(error);  // the indicator library reports a missing session bus itself
    return;
  }
  if (activations.closed) {
    g_object_unref(connection);
    return;
  }
  activations.connection = connection;
  activations.filter =
      g_dbus_connection_add_filter(connection, note_secondary_activation, new std::shared_ptr<Activations>(*holder),
                                   [](gpointer p) { delete static_cast<std::shared_ptr<Activations>*>(p); });
}

// 64-bit FNV-1a of the image, as 16 hex digits.
std::string image_hash(const std::vector<unsigned char>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016" PRIx64, h);
  return out;
}

// Writes the image as "<dir>/<name>.png" and returns the icon name. The name
// carries the image's hash, so a changed image is a new name even for hosts
// that cache icons by name.
Result<std::string> write_icon(const std::string& dir, const std::string& id, const std::vector<unsigned char>& png) {
  std::string name = item_path(id).substr(std::strlen(kItemPathPrefix)) + "-" + image_hash(png);
  fs::path file = fs::path(dir) / (name + ".png");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err(dir + ": " + ec.message());
  if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == png.size()) return name;
  fs::path partial = file;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) return err(partial.string() + ": write failed");
  }
  fs::rename(partial, file, ec);
  if (ec) {
    fs::remove(partial, ec);
    return err(file.string() + ": " + ec.message());
  }
  return name;
}

// What a tray's menu items call; emptied when the tray goes away, so that an
// activation still queued for an old menu does nothing.
struct Handlers {
  std::function<void(const std::string&)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

struct ItemBinding {
  std::shared_ptr<Handlers> handlers;
  std::shared_ptr<Activations> activations;  // set for the secondary-activation target
  std::string path;
  std::string item_id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  auto handlers = binding->handlers;  // the handler may replace this menu
  if (binding->activations && binding->activations->take(binding->path)) {
    if (handlers->on_click) handlers->on_click(TrayClick{MouseButton::left, ButtonState::up, false});
    return;
  }
  std::string id = binding->item_id;
  if (handlers->on_menu) handlers->on_menu(id);
}

class IndicatorTray final : public Tray {
 public:
  IndicatorTray(std::string id, AppIndicator* indicator, std::shared_ptr<Handlers> handlers,
                std::shared_ptr<Activations> activations)
      : id_(std::move(id)),
        path_(item_path(id_)),
        indicator_(indicator),
        handlers_(std::move(handlers)),
        activations_(std::move(activations)) {}

  ~IndicatorTray() override {
    handlers_->on_menu = nullptr;
    handlers_->on_click = nullptr;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    GtkMenu* menu = app_indicator_get_menu(indicator_);
    if (menu) g_object_ref(menu);
    g_object_unref(indicator_);
    if (menu) {
      gtk_widget_destroy(GTK_WIDGET(menu));
      g_object_unref(menu);
    }
  }

  const std::string& id() const override { return id_; }

  AppIndicator* indicator() const { return indicator_; }

  Result<void> set_menu(const std::vector<TrayMenuItem>& items) override {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* first = nullptr;
    for (const auto& item : items) {
      // Plain labels: no mnemonics, no accelerators.
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      auto* binding = new ItemBinding{handlers_, first ? nullptr : activations_, path_, item.id};
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(on_item_activate), binding,
          [](gpointer p, GClosure*) { delete static_cast<ItemBinding*>(p); }, GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
      if (!first) first = widget;
    }
    gtk_widget_show_all(menu);

    // A GtkMenu lives in its own popup window, so the old one is destroyed
    // explicitly once the indicator holds the new one. The old target is
    // let go first: the library can't look a target up outside its menu.
    GtkMenu* old = app_indicator_get_menu(indicator_);
    if (old) g_object_ref(old);
    app_indicator_set_secondary_activate_target(indicator_, nullptr);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_secondary_activate_target(indicator_, first);
    if (old) {
      gtk_widget_destroy(GTK_WIDGET(old));
      g_object_unref(old);
    }
    return {};
  }

  // Indicators have no tooltip: the title is the nearest property (hosts show
  // it as the item's name, some as its tooltip).
  Result<void> set_tooltip(const std::string& tooltip) override {
    app_indicator_set_title(indicator_, tooltip.c_str());
    return {};
  }

 private:
  std::string id_;
  std::string path_;
  AppIndicator* indicator_;
  std::shared_ptr<Handlers> handlers_;
  std::shared_ptr<Activations> activations_;
};

}  // namespace

AppIndicatorTrayHost::AppIndicatorTrayHost(std::string icon_dir)
    : icon_dir_(std::move(icon_dir)), activations_(std::make_shared<Activations>()) {}

AppIndicatorTrayHost::~AppIndicatorTrayHost() {
  trays_.clear();
  activations_->closed = true;
  if (activations_->cancel) {
    g_cancellable_cancel(activations_->cancel);
    g_object_unref(activations_->cancel);
  }
  if (activations_->connection) {
    g_dbus_connection_remove_filter(activations_->connection, activations_->filter);
    g_object_unref(activations_->connection);
  }
}

void AppIndicatorTrayHost::watch_session_bus() {
  if (activations_->cancel) return;
  activations_->cancel = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, activations_->cancel, on_session_bus, new std::shared_ptr<Activations>(activations_));
}

Result<Tray*> AppIndicatorTrayHost::create(TrayOptions options) {
  if (options.id.empty()) return err("a tray icon needs an id");
  if (find(options.id)) return err("a tray icon with the id `" + options.id + "` exists already");
  if (!gdk_display_get_default()) return err("no display for the tray icon");
  watch_session_bus();

  std::string icon_name;  // empty: the icon has no image
  if (!options.icon_png.empty()) {
    auto written = write_icon(icon_dir_, options.id, options.icon_png);
    if (written) icon_name = std::move(written).value();
    else g_warning("tray icon %s shown without an image: %s", options.id.c_str(), written.error().c_str());
  }

  AppIndicator* indicator = app_indicator_new_with_path(options.id.c_str(), icon_name.c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str());
  if (!indicator) return err("the tray icon could not be created");
  auto handlers = std::make_shared<Handlers>(Handlers{std::move(options.on_menu), std::move(options.on_click)});
  auto tray = std::make_unique<IndicatorTray>(options.id, indicator, std::move(handlers), activations_);
  TRY_VOID(tray->set_tooltip(options.tooltip));
  TRY_VOID(tray->set_menu(options.menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  trays_.push_back(std::move(tray));
  return trays_.back().get();
}

Tray* AppIndicatorTrayHost::find(const std::string& id) {
  for (auto& tray : trays_)
    if (tray->id() == id) return tray.get();
  return nullptr;
}

void* AppIndicatorTrayHost::native_indicator(const std::string& id) {
  auto* tray = static_cast<IndicatorTray*>(find(id));
  return tray ? tray->indicator() : nullptr;
}

}  // namespace tarvo::platform
