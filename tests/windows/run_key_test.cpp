/*
 * Tests RunKeyAutostart against the current user's Run key. run_value and set_approved read and
 * write the registry directly, so each check sees what the class wrote rather than only what it
 * reports. The checks cover four things: the command line written, is_enabled matching the program
 * file while ignoring case, the startup-approved byte switching the entry off, and refusal of
 * unusable paths or arguments.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/run_key_autostart.h"

namespace tarvo::platform {
namespace {

constexpr const char* kName = "Tarvo Run Key Test";
// Wide form of kName, used as the registry value name when the tests read the Run key or write the
// approval entry themselves.
const wchar_t kValue[] = L"Tarvo Run Key Test";

std::optional<std::wstring> run_value() {
  wchar_t buffer[2048];
  // RegGetValueW takes the size in bytes, so this is 4096 for 2048 wide characters. A missing
  // value, a non-string type or a longer string fails the call and yields nullopt.
  DWORD size = sizeof buffer;
  if (::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kValue, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

void set_approved(BYTE first) {
  // Only the first byte comes from the argument; aggregate initialisation zeroes the other eleven.
  BYTE data[12] = {first};
  HKEY key;
  // In a void helper, ASSERT_EQ returns only from set_approved, so a failed create never reaches
  // RegSetValueExW with an unset key.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kStartupApprovedRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, kValue, 0, REG_BINARY, data, sizeof data);
  ::RegCloseKey(key);
}

class RunKeyTest : public ::testing::Test {
 protected:
  // Runs after every test, failed ones included; disable's result is cast away because there may
  // be nothing to remove.
  void TearDown() override { (void)RunKeyAutostart("app.tarvo.run-key-test", kName, "C:\\x.exe", {}).disable(); }
};

TEST_F(RunKeyTest, EnableWritesQuotedPathAndArguments) {
  // The expected values show the quoting. The path is quoted, and an argument is quoted when it is
  // empty or has a space or quote. Inner quotes get a backslash, and a trailing backslash is
  // doubled before a closing quote but kept single otherwise.
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    std::wstring value;
  } cases[] = {
      {"C:\\Program Files\\Tarvo\\tarvo.exe", {"--autostart"}, L"\"C:\\Program Files\\Tarvo\\tarvo.exe\" --autostart"},
      {"C:\\Users\\Ren\xc3\xa9\\App Data\\tarvo.exe", {}, L"\"C:\\Users\\Ren\u00e9\\App Data\\tarvo.exe\""},
      {"C:\\t.exe", {"a b", "", "say \"hi\"", "end\\"}, L"\"C:\\t.exe\" \"a b\" \"\" \"say \\\"hi\\\"\" end\\"},
      {"C:\\t.exe", {"dir\\ with\\"}, L"\"C:\\t.exe\" \"dir\\ with\\\\\""},
  };
  for (const auto& c : cases) {
    RunKeyAutostart autostart("app.tarvo.run-key-test", kName, c.exe, c.args);
    ASSERT_TRUE(autostart.enable());
    // value_or turns a missing value into a marker that appears in the failure message.
    EXPECT_EQ(run_value().value_or(L"<none>"), c.value);
    auto enabled = autostart.is_enabled();
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_TRUE(*enabled);
  }
}

TEST_F(RunKeyTest, DisableRemovesTheValue) {
  RunKeyAutostart autostart("app.tarvo.run-key-test", kName, "C:\\Program Files\\Tarvo\\tarvo.exe", {"--autostart"});
  EXPECT_FALSE(*autostart.is_enabled());
  ASSERT_TRUE(autostart.enable());
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(run_value());
  EXPECT_FALSE(*autostart.is_enabled());
  EXPECT_TRUE(autostart.disable()) << "disabling twice is fine";
}

TEST_F(RunKeyTest, EnabledOnlyForThisProgramAndWhenNotSwitchedOff) {
  RunKeyAutostart ours("app.tarvo.run-key-test", kName, "C:\\Tarvo\\tarvo.exe", {});
  RunKeyAutostart other("app.tarvo.run-key-test", kName, "C:\\Old\\tarvo.exe", {});
  ASSERT_TRUE(other.enable());
  // The value other wrote names a different file, so ours does not count it as its own.
  EXPECT_FALSE(*ours.is_enabled());
  // File names ignore case.
  RunKeyAutostart upper("app.tarvo.run-key-test", kName, "C:\\OLD\\TARVO.EXE", {});
  EXPECT_TRUE(*upper.is_enabled());

  // Enabling ours rewrites the value, so the approval byte that follows applies to ours.
  ASSERT_TRUE(ours.enable());
  set_approved(3);  // switched off in the start-up apps list
  EXPECT_FALSE(*ours.is_enabled());
  ASSERT_TRUE(ours.enable());  // switches it back on
  EXPECT_TRUE(*ours.is_enabled());
  set_approved(2);
  EXPECT_TRUE(*ours.is_enabled());
}

TEST_F(RunKeyTest, UnusableLaunchIsRefused) {
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"", {}, "start with the session cannot be enabled: this program's file is unknown"},
      {"C:\\a\"b.exe", {}, "start with the session cannot be enabled: the program's path is unusable"},
      {"C:\\a\nb.exe", {}, "start with the session cannot be enabled: the program's path is unusable"},
      {"C:\\t.exe", {"line\nbreak"}, "start with the session cannot be enabled: a launch argument is unusable"},
  };
  for (const auto& c : cases) {
    auto enabled = RunKeyAutostart("app.tarvo.run-key-test", kName, c.exe, c.args).enable();
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error(), c.error);
  }
  // None of the refused cases leaves the test's value in the Run key.
  EXPECT_FALSE(run_value());
}

}  // namespace
}  // namespace tarvo::platform
