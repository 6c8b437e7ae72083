// The server tray's menu, its menu handler and its click rule.
#include "server_tray_fixture.h"

namespace tarvo::testing {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayClick;

// The menu is open, then troubleshoot only when that label is present, then quit; item texts come
// from the labels and ids are fixed.
TEST(ServerTrayMenu, ItemsInOrderWithTroubleshootOnlyWhenLabelled) {
  struct Case {
    std::optional<std::string> troubleshoot;
    std::vector<std::string> ids, texts;
  } cases[] = {
      {"Fix", {"open", "troubleshoot", "quit"}, {"Open", "Fix", "Quit"}},
      {std::nullopt, {"open", "quit"}, {"Open", "Quit"}},
  };
  for (const auto& c : cases) {
    auto menu = build_server_tray_menu(Labels{"Open", c.troubleshoot, "Quit", "Tip"});
    EXPECT_EQ(ids_of(menu), c.ids);
    EXPECT_EQ(texts_of(menu), c.texts);
  }
}

// Each case uses a fresh TestApp, so requests, events and exit code from one id cannot leak into
// the next. Ids match exactly, so "Open" and "" do nothing. "troubleshoot" brings "main" forward
// and also sends "open-troubleshoot" to "main" with a null payload.
TEST(ServerTrayMenu, HandlerActsByItemId) {
  struct Case {
    std::string id;
    Requests requests;
    std::vector<std::string> events;  // "target event payload"
    std::optional<int> exit_code;
  } cases[] = {
      {"open", brought_forward(), {}, std::nullopt},
      {"troubleshoot", brought_forward(), {"main open-troubleshoot null"}, std::nullopt},
      {"quit", {}, {}, 0},
      {"Open", {}, {}, std::nullopt},
      {"", {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    TestApp t;
    on_server_tray_menu(*t.app, c.id);
    EXPECT_EQ(t.shell.requests, c.requests) << c.id;
    std::vector<std::string> events;
    // Flattens each event to "target event payload"; for example, the troubleshoot event becomes
    // "main open-troubleshoot null".
    for (const auto& e : t.shell.events) events.push_back(e.target + " " + e.event + " " + e.payload.dump());
    EXPECT_EQ(events, c.events) << c.id;
    EXPECT_EQ(t.shell.exit_code, c.exit_code) << c.id;
  }
}

// Only a single left click on release brings "main" forward; a press, a double click, or a right
// or middle button does nothing.
TEST(ServerTrayMenu, ClickBringsMainForwardOnLeftReleaseOnly) {
  struct Case {
    TrayClick click;
    bool shows;
  } cases[] = {
      {{MouseButton::left, ButtonState::up, false}, true},    {{MouseButton::left, ButtonState::down, false}, false},
      {{MouseButton::left, ButtonState::up, true}, false},    {{MouseButton::right, ButtonState::up, false}, false},
      {{MouseButton::middle, ButtonState::up, false}, false},
  };
  for (const auto& c : cases) {
    TestApp t;
    on_server_tray_click(*t.app, c.click);
    EXPECT_EQ(t.shell.requests, c.shows ? brought_forward() : Requests{})
        << int(c.click.button) << " " << int(c.click.state) << " " << c.click.double_click;
  }
}

// With the window set emptied, has_window("main") is false, and the menu "open", a left release
// and a second launch must record no request.
TEST(ServerTrayMenu, NothingHappensWithoutMain) {
  TestApp t;
  t.shell.windows.clear();
  on_server_tray_menu(*t.app, "open");
  on_server_tray_click(*t.app, TrayClick{MouseButton::left, ButtonState::up, false});
  focus_main_window(*t.app, platform::HandOver{{"--autostart"}, "/"});
  EXPECT_TRUE(t.shell.requests.empty());
}

// A second launch, handed its arguments and directory, brings "main" forward with the same three
// requests as the tray.
TEST(ServerTrayMenu, SecondLaunchBringsMainForward) {
  TestApp t;
  focus_main_window(*t.app, platform::HandOver{{"--autostart"}, "/home"});
  EXPECT_EQ(t.shell.requests, brought_forward());
}

}  // namespace
}  // namespace tarvo::testing
