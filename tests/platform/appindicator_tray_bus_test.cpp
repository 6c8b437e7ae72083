// The indicator tray host on a session bus of its own: a secondary
// activation of the indicator (what hosts send on a middle click) reaches
// the tray as a left-button release, while picking the same item from the
// menu stays a menu pick.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tray_host_support.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AppIndicatorTrayHost;
using platform::ButtonState;
using platform::MouseButton;
using platform::TrayClick;
using platform::TrayOptions;

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/tarvo_server";

class TrayHostOnBus : public ::testing::Test {
 protected:
  // Starts a private dbus-daemon and makes it this process's session bus.
  static void SetUpTestSuite() {
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr, nullptr, &daemon_,
                                  nullptr, &out, nullptr, &error)) {
      skip_ = std::string("no dbus-daemon: ") + error->message;
      g_error_free(error);
      return;
    }
    std::string address;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') address += c;
    close(out);
    if (address.empty()) {
      skip_ = "dbus-daemon gave no address";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!init_gtk()) skip_ = "no display for GTK";
  }
  static void TearDownTestSuite() {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    dir_ = make_temp_dir("tarvo-icons");
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Calls `method` on the tray's bus object from outside its dispatch and
  // waits for the reply; false when the call failed.
  bool call_item(const char* interface, const char* method, GVariant* params) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    struct Reply {
      bool done = false, ok = false;
    } reply;
    g_dbus_connection_call(
        bus, g_dbus_connection_get_unique_name(bus), kItemPath, interface, method, params, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          r->ok = value != nullptr;
          if (value) g_variant_unref(value);
          r->done = true;
        },
        &reply);
    pump(10s, [&] { return reply.done; });
    g_object_unref(bus);
    return reply.ok;
  }

  static inline GPid daemon_ = 0;
  static inline std::string skip_;
  fs::path dir_;
};

TEST_F(TrayHostOnBus, SecondaryActivationIsALeftReleaseAndAPickIsAPick) {
  std::vector<std::string> picked;
  std::vector<TrayClick> clicks;
  TrayOptions o;
  o.id = "tarvo-server";
  o.tooltip = "Tip";
  o.menu = {{"open", "Open Tarvo"}, {"quit", "Quit"}};
  o.icon_png = small_png();
  o.on_menu = [&](const std::string& id) { picked.push_back(id); };
  o.on_click = [&](const TrayClick& click) { clicks.push_back(click); };
  AppIndicatorTrayHost host(dir_.string());
  auto created = host.create(std::move(o));
  ASSERT_TRUE(created.ok()) << created.error();

  // The library exports the item once it has the bus; its properties answer then.
  bool exported = pump(10s, [&] {
    return call_item("org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"));
  });
  ASSERT_TRUE(exported) << "the indicator was never exported on the bus";

  ASSERT_TRUE(call_item("org.kde.StatusNotifierItem", "SecondaryActivate", g_variant_new("(ii)", 0, 0)));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].button, MouseButton::left);
  EXPECT_EQ(clicks[0].state, ButtonState::up);
  EXPECT_FALSE(clicks[0].double_click);
  EXPECT_TRUE(picked.empty());

  // After a rebuild the new first item is the target.
  ASSERT_TRUE((*created)->set_menu({{"open", "Ouvrir"}, {"troubleshoot", "Dépannage"}, {"quit", "Quitter"}}).ok());
  ASSERT_TRUE(call_item("org.kde.StatusNotifierItem", "SecondaryActivate", g_variant_new("(ii)", 0, 0)));
  EXPECT_EQ(clicks.size(), 2u);

  auto items = menu_items(indicator_of(host, "tarvo-server"));
  ASSERT_EQ(items.size(), 3u);
  gtk_menu_item_activate(items[0]);
  gtk_menu_item_activate(items[1]);
  EXPECT_EQ(picked, (std::vector<std::string>{"open", "troubleshoot"}));
  EXPECT_EQ(clicks.size(), 2u);
}

}  // namespace
}  // namespace tarvo::testing
