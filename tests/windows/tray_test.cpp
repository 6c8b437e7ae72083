/*
 * Tests NotifyTrayHost with icons created on the test thread. Each test sends the host window the
 * host's notify message as the shell would, then checks that the click and menu callbacks run on
 * this thread. Every test skips when no notification area exists.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/notify_tray.h"

namespace tarvo::platform {
namespace {

// A 16x16 red PNG.
const std::vector<unsigned char> kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0xf3, 0xff, 0x61, 0x00,
    0x00, 0x00, 0x19, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0x27, 0xf7, 0x9f, 0x12, 0xcc,
    0x30, 0x6a, 0xc0, 0xa8, 0x01, 0xa3, 0x06, 0x0c, 0x17, 0x03, 0x00, 0x06, 0xda, 0x03, 0x1f, 0x06, 0x0b,
    0x49, 0xbd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Builds options with a two-item menu and the PNG icon for the given id; each test adjusts what it
// needs.
TrayOptions options_for(const std::string& id) {
  TrayOptions options;
  options.id = id;
  options.tooltip = "Tarvo: this PC is the gym's server";
  options.menu = {{"open", "Open Tarvo"}, {"quit", "Stop & quit"}};
  options.icon_png = kPng;
  return options;
}

TEST(NotifyTrayTest, CreatesFindsAndRefusesDuplicates) {
  NotifyTrayHost host;
  auto created = host.create(options_for("tarvo-server"));
  if (!created) GTEST_SKIP() << "no notification area here: " << created.error();
  // find hands back the same object create returned.
  EXPECT_EQ(host.find("tarvo-server"), *created);
  EXPECT_EQ((*created)->id(), "tarvo-server");
  EXPECT_EQ(host.find("other"), nullptr);
  EXPECT_TRUE((*created)->set_tooltip("a new tooltip"));
  EXPECT_TRUE((*created)->set_menu({{"open", "Open"}}));

  // A second create with a taken id fails rather than replacing the first icon.
  auto again = host.create(options_for("tarvo-server"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a tray icon with the id `tarvo-server` exists already");
  auto unnamed = host.create(options_for(""));
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "a tray icon needs an id");
}

TEST(NotifyTrayTest, ClicksReachTheCallbackOnThisThread) {
  NotifyTrayHost host;
  std::vector<TrayClick> clicks;
  DWORD thread = 0;
  auto options = options_for("clicks");
  options.icon_png.clear();  // an icon without an image
  options.on_click = [&](const TrayClick& c) {
    clicks.push_back(c);
    thread = ::GetCurrentThreadId();
  };
  auto created = host.create(std::move(options));
  if (!created) GTEST_SKIP() << "no notification area here: " << created.error();
  auto window = static_cast<HWND>(host.native_window());
  // A zero value would mean no icon is known by this id.
  WPARAM icon = host.native_icon_id("clicks");
  ASSERT_NE(icon, 0u);
  // The older notification form: wParam the icon, lParam the mouse message.
  for (UINT event : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MBUTTONUP})
    ::SendMessageW(window, host.notify_message(), icon, event);
  // The version 4 form: the event and the icon in lParam.
  ::SendMessageW(window, host.notify_message(), 0, MAKELPARAM(WM_LBUTTONUP, icon));

  // Only the first four clicks are checked, so at least four are required.
  ASSERT_GE(clicks.size(), 4u);
  EXPECT_EQ(thread, ::GetCurrentThreadId());
  EXPECT_EQ(clicks[0].button, MouseButton::left);
  EXPECT_EQ(clicks[0].state, ButtonState::down);
  EXPECT_EQ(clicks[1].state, ButtonState::up);
  EXPECT_FALSE(clicks[1].double_click);
  // The third message was the double-click one.
  EXPECT_TRUE(clicks[2].double_click);
  EXPECT_EQ(clicks[3].button, MouseButton::middle);
  EXPECT_EQ(clicks[3].state, ButtonState::up);
}

TEST(NotifyTrayTest, MenuPickReachesTheCallbackWithItsId) {
  NotifyTrayHost host;
  std::vector<std::string> picked;
  auto options = options_for("menu");
  options.on_menu = [&](const std::string& id) { picked.push_back(id); };
  auto created = host.create(std::move(options));
  if (!created) GTEST_SKIP() << "no notification area here: " << created.error();
  ASSERT_TRUE((*created)->set_menu({{"open", "Open"}, {"troubleshoot", "Troubleshoot"}, {"quit", "Quit"}}));
  auto window = static_cast<HWND>(host.native_window());
  WPARAM icon = host.native_icon_id("menu");
  // The menu's own loop reads these keys: the second item, then Enter. A
  // timer ends the menu should the keys never arrive.
  ::PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  // A captureless lambda converts to a TIMERPROC; with no window the timer is a thread timer, and
  // EndMenu closes a menu still open after five seconds.
  UINT_PTR timer = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
  ::SendMessageW(window, host.notify_message(), icon, WM_CONTEXTMENU);
  ::KillTimer(nullptr, timer);
  // Only the second item's id arrives, picked once.
  EXPECT_EQ(picked, std::vector<std::string>{"troubleshoot"});
}

}  // namespace
}  // namespace tarvo::platform
