// The indicator tray host with no session bus: the library can only warn,
// and the tray must still be made, answer its menu and change it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tray_host_support.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AppIndicatorTrayHost;
using platform::TrayClick;
using platform::TrayMenuItem;
using platform::TrayOptions;

// DBUS_SESSION_BUS_ADDRESS points at a socket path that does not exist, so the indicator library
// can find no bus.
class TrayHostWithoutBus : public ::testing::Test {
 protected:
  // The bus address is set before GTK starts, so GTK and the library see it from the start.
  // display_ records whether GTK found a display, and each test skips without one.
  static void SetUpTestSuite() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-no-bus", 1);
    display_ = init_gtk();
  }
  // Each test gets a fresh icon folder; an empty path means mkdtemp failed.
  void SetUp() override {
    if (!display_) GTEST_SKIP() << "no display for GTK";
    dir_ = make_temp_dir("tarvo-icons");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // A menu pick appends its id to picked_, while a click only bumps clicks_, so a test can tell
  // the two apart.
  TrayOptions options(std::vector<unsigned char> png) {
    TrayOptions o;
    o.id = "tarvo-server";
    o.tooltip = "Tarvo: this PC is the gym's server";
    o.menu = {{"open", "Open Tarvo"}, {"troubleshoot", "Troubleshoot"}, {"quit", "Quit"}};
    o.icon_png = std::move(png);
    o.on_menu = [this](const std::string& id) { picked_.push_back(id); };
    o.on_click = [this](const TrayClick&) { ++clicks_; };
    return o;
  }

  static inline bool display_ = false;
  fs::path dir_;
  std::vector<std::string> picked_;
  int clicks_ = 0;
};

TEST_F(TrayHostWithoutBus, MakesTheTrayAndRebuildsItsMenu) {
  AppIndicatorTrayHost host(dir_.string());
  auto png = small_png();
  auto created = host.create(options(png));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(host.find("tarvo-server"), *created);
  AppIndicator* indicator = indicator_of(host, "tarvo-server");
  ASSERT_NE(indicator, nullptr);

  // The image is a file in the icon folder, loaded by name from it.
  std::vector<fs::path> files;
  // The folder must hold exactly one file. It is a .png whose bytes equal the input, its stem is
  // the icon name, and the folder is the theme path.
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  std::ifstream in(files[0], std::ios::binary);
  EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), png);
  EXPECT_STREQ(app_indicator_get_icon(indicator), files[0].stem().c_str());
  EXPECT_STREQ(app_indicator_get_icon_theme_path(indicator), dir_.c_str());
  EXPECT_STREQ(app_indicator_get_title(indicator), "Tarvo: this PC is the gym's server");
  EXPECT_EQ(app_indicator_get_status(indicator), APP_INDICATOR_STATUS_ACTIVE);

  EXPECT_EQ(menu_labels(indicator), (std::vector<std::string>{"Open Tarvo", "Troubleshoot", "Quit"}));
  for (GtkMenuItem* item : menu_items(indicator)) gtk_menu_item_activate(item);
  EXPECT_EQ(picked_, (std::vector<std::string>{"open", "troubleshoot", "quit"}));

  pump(300ms);  // the failed bus lookup and the library's fallback run here

  // set_menu and set_tooltip change this same indicator in place. After the change, the
  // secondary-activate target is the first item of the new menu.
  ASSERT_TRUE((*created)->set_menu({{"open", "Ouvrir"}, {"quit", "Quitter"}}).ok());
  ASSERT_TRUE((*created)->set_tooltip("Info").ok());
  EXPECT_EQ(menu_labels(indicator), (std::vector<std::string>{"Ouvrir", "Quitter"}));
  EXPECT_STREQ(app_indicator_get_title(indicator), "Info");
  auto items = menu_items(indicator);
  EXPECT_EQ(app_indicator_get_secondary_activate_target(indicator), GTK_WIDGET(items.front()));
  picked_.clear();
  for (GtkMenuItem* item : items) gtk_menu_item_activate(item);
  EXPECT_EQ(picked_, (std::vector<std::string>{"open", "quit"}));
  EXPECT_EQ(clicks_, 0);  // a pick is not a click

  // Runs queued main-loop work again while the host still exists.
  pump(200ms);
}

// The second create with the same id fails, and the first tray stays findable.
TEST_F(TrayHostWithoutBus, RefusesASecondTrayWithTheSameId) {
  AppIndicatorTrayHost host(dir_.string());
  ASSERT_TRUE(host.create(options({})).ok());
  auto again = host.create(options({}));
  EXPECT_FALSE(again.ok());
  EXPECT_NE(host.find("tarvo-server"), nullptr);
}

// There are two cases: no image with a real folder, and a real image where the icon folder is a
// plain file. Each still makes a tray, with an empty icon name.
TEST_F(TrayHostWithoutBus, WithoutAnImageOrWhereItCantBeWrittenTheTrayHasNone) {
  fs::path not_a_folder = dir_ / "file";
  std::ofstream(not_a_folder) << "x";
  struct Case {
    std::string icon_dir;
    std::vector<unsigned char> png;
  } cases[] = {{dir_.string(), {}}, {not_a_folder.string(), small_png()}};
  for (const auto& c : cases) {
    AppIndicatorTrayHost host(c.icon_dir);
    auto created = host.create(options(c.png));
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_STREQ(app_indicator_get_icon(indicator_of(host, "tarvo-server")), "");
  }
  // The first case wrote nothing, and the second could not write into a file, so dir_ holds only
  // "file".
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // just the file
  pump(200ms);
}

}  // namespace
}  // namespace tarvo::testing
