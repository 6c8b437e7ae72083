// The shell's plug-in commands: the grants decide per window label, then the
// command reaches the shell.
#include <gtest/gtest.h>

#include "app/plugins.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using platform::WindowRequest;
using testing::Answer;
using testing::TestApp;

// Each test gets a fresh TestApp, a restart counter and a Plugins built on that app. Tests reach
// commands only through call() or invoke().
struct PluginsTest : ::testing::Test {
  TestApp t;
  int relaunches = 0;
  std::unique_ptr<Plugins> plugins;

  // The context is built before Plugins is made. The restart callback only counts calls, so a test
  // can see how many restarts got through without restarting anything.
  void SetUp() override {
    t.context = build_context();
    plugins = std::make_unique<Plugins>(*t.app, [this] { ++relaunches; });
  }

  // The answer starts as a failure reading "no answer" and is read as soon as invoke returns. A
  // command that resolves later therefore shows up as that text.
  Answer call(std::string_view label, std::string_view name, const json& args = json::object()) {
    Answer answer{false, "no answer"};
    Resolver r(std::string(name), [&](bool ok, json v) { answer = {ok, std::move(v)}; });
    plugins->invoke(label, name, args, r);
    return answer;
  }
};

// The cases expect whole-label matching: "mainframe" is refused while "main" passes. Numbered
// labels such as "entrance-7" and "live-7-2" pass too.
TEST_F(PluginsTest, GrantsAreCheckedPerWindowLabel) {
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "plugin:window|set_focus", true},       {"entrance-7", "plugin:window|set_focus", true},
      {"live-7-2", "plugin:window|set_focus", true},   {"popup", "plugin:window|set_focus", false},
      {"mainframe", "plugin:window|set_focus", false}, {"main", "plugin:process|exit", false},
      {"main", "plugin:window|unminimize", false},     {"main", "plugin:window|hide", false},
      {"main", "plugin:window|set_position", false},   {"live-1", "plugin:process|restart", true},
  };
  // An allowed case only checks that the answer is not the refusal text, so any other answer,
  // success or another error, counts as getting past the grants.
  for (const auto& c : cases) {
    Answer a = call(c.label, c.command);
    std::string refusal = std::string("Command ") + c.command + " not allowed by ACL";
    if (c.allowed) EXPECT_NE(a.value, refusal) << c.label << " " << c.command;
    else EXPECT_EQ(a.value, refusal) << c.label << " " << c.command;
  }
  // Of the two process commands, only live-1's restart is allowed, so the callback runs once.
  // main's refused exit leaves the shell's exit code unset.
  EXPECT_EQ(relaunches, 1);
  EXPECT_FALSE(t.shell.exit_code.has_value());
}

// A name with no "|" part, or an unknown plugin, gets "not found" rather than the grant refusal.
TEST_F(PluginsTest, MalformedOrUnknownNamesAreNotFound) {
  EXPECT_EQ(call("main", "plugin:window").value, "Command plugin:window not found");
  EXPECT_EQ(call("main", "plugin:menu|popup").value, "Command plugin:menu|popup not found");
}

// A "label" argument redirects the command to another window. A label with no window, here
// live-9-9, makes the call fail.
TEST_F(PluginsTest, WindowCommandsTargetTheCallerUnlessALabelIsGiven) {
  t.shell.windows.insert("entrance-1");
  EXPECT_TRUE(call("entrance-1", "plugin:window|set_focus").ok);
  EXPECT_TRUE(call("entrance-1", "plugin:window|close", {{"label", "main"}}).ok);
  // The fake shell records each request as a pair of target label and request kind, in call order.
  ASSERT_EQ(t.shell.requests.size(), 2u);
  EXPECT_EQ(t.shell.requests[0], std::make_pair(std::string("entrance-1"), WindowRequest::focus));
  EXPECT_EQ(t.shell.requests[1], std::make_pair(std::string("main"), WindowRequest::close));
  EXPECT_FALSE(call("main", "plugin:window|set_focus", {{"label", "live-9-9"}}).ok);
}

// With x and y given, the test expects the created window's center flag to stay false.
TEST_F(PluginsTest, CreatingAWindowTakesItsOptionsAndRefusesATakenLabel) {
  json options = {{"label", "live-3-1"},
                  {"url", "/g/3/screen/1?full=1"},
                  {"title", "Tarvo · Screen 1"},
                  {"width", 1280},
                  {"height", 800},
                  {"x", 1960},
                  {"y", 40}};
  ASSERT_TRUE(call("main", "plugin:webview|create_webview_window", {{"options", options}}).ok);
  ASSERT_EQ(t.shell.created.size(), 1u);
  const auto& w = t.shell.created[0];
  EXPECT_EQ(w.url, "/g/3/screen/1?full=1");
  EXPECT_EQ(w.title, "Tarvo · Screen 1");
  EXPECT_EQ((std::pair{w.width, w.height}), (std::pair{1280, 800}));
  EXPECT_EQ(w.x, 1960);
  EXPECT_FALSE(w.center);

  // A second create with the same label fails with this text, and the window list then holds only
  // the new window and main.
  Answer again = call("main", "plugin:webview|create_webview_window", {{"options", options}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "a window with the label `live-3-1` already exists");
  EXPECT_EQ(call("main", "plugin:window|get_all_windows").value, json({"live-3-1", "main"}));
}

// emit records the target "*", and emit_to records its own target; the payload is kept as sent.
TEST_F(PluginsTest, EventsGoToEveryWindowOrToOne) {
  call("main", "plugin:event|emit", {{"event", "live-arrival"}, {"payload", {{"id", 4}}}});
  call("main", "plugin:event|emit_to", {{"target", "main"}, {"event", "x"}, {"payload", nullptr}});
  ASSERT_EQ(t.shell.events.size(), 2u);
  EXPECT_EQ(t.shell.events[0].target, "*");
  EXPECT_EQ(t.shell.events[0].payload, (json{{"id", 4}}));
  EXPECT_EQ(t.shell.events[1].target, "main");
}

// The install answers outside invoke, so this test waits on a promise set in the resolver instead
// of using call().
TEST_F(PluginsTest, InstallingAnUpdateNeverCheckedIsRefused) {
  Answer answer{false, nullptr};
  std::promise<void> done;
  Resolver r("install", [&](bool ok, json v) {
    answer = {ok, v};
    done.set_value();
  });
  plugins->invoke("main", "plugin:updater|download_and_install", {{"rid", 42}}, r);
  done.get_future().wait();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "no update with resource id 42");
}

}  // namespace
}  // namespace tarvo
