/*
 * Tests XdgAutostart, which writes, reads and removes a desktop entry file in the autostart folder
 * of the XDG config directory. Each test gets its own temporary directory, and ScopedEnv points
 * XDG_CONFIG_HOME at dir/config for the test's life, then restores the earlier value. The tests
 * check the entry's lines, how the Exec line quotes odd paths, and that is_enabled holds only for
 * an unhidden entry that runs this exe. They also check that disable tolerates a missing file,
 * that the entry falls back under HOME, and that an empty exe is refused.
 */
#include "platform/linux/xdg_autostart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Reads the whole file as bytes; a missing file yields an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on '\n' without the newline; a final line without one is still kept.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Saves any earlier value before setting or unsetting the variable, so the destructor can put it
  // back or unset it again. name_ keeps only the pointer, so the name must outlive the object;
  // string literals do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// dir is declared before config, so the directory exists before XDG_CONFIG_HOME is set from it.
// The destructor body removes dir before config restores the variable.
class AutostartTest : public ::testing::Test {
 protected:
  static fs::path make_dir() {
    std::string templ = (fs::temp_directory_path() / "tarvo-autostart-XXXXXX").string();
    return ::mkdtemp(templ.data());
  }
  ~AutostartTest() override { fs::remove_all(dir); }

  // The entry is built for id "app.tarvo.desk", name "Tarvo", the given exe and the single
  // argument "--autostart".
  XdgAutostart entry(std::string exe = "/opt/tarvo/tarvo") {
    return XdgAutostart("app.tarvo.desk", "Tarvo", std::move(exe), {"--autostart"});
  }
  fs::path entry_file() const { return dir / "config" / "autostart" / "app.tarvo.desk.desktop"; }

  fs::path dir = make_dir();
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
};

TEST_F(AutostartTest, EnableWritesADesktopEntryThatStartsThisProgram) {
  auto autostart = entry();
  ASSERT_EQ(*autostart.entry_path(), entry_file());
  EXPECT_FALSE(*autostart.is_enabled());

  auto enabled = autostart.enable();
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  auto content = lines(read(entry_file()));
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content[0], "[Desktop Entry]");
  EXPECT_THAT(content, ::testing::IsSupersetOf({"Type=Application", "Name=Tarvo", "Exec=/opt/tarvo/tarvo --autostart",
                                                "X-GNOME-Autostart-enabled=true"}));
  // Enable must leave no leftover ".part" file beside the entry.
  EXPECT_FALSE(fs::exists(entry_file().string() + ".part"));
  EXPECT_TRUE(*autostart.is_enabled());

  // Enabling again rewrites the same entry.
  ASSERT_TRUE(autostart.enable().ok());
  // After a second enable, the autostart folder still holds exactly one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry_file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AutostartTest, ExecLineQuotesPathsWithReservedCharacters) {
  struct Case {
    std::string exe, exec;  // the Exec line as written in the file
  };
  // A space makes the path quoted; "%" is doubled without quotes. In the third case, `\d` first
  // becomes `\\d` inside the quotes, and the file's own escaping then doubles each backslash into
  // `\\\\d`.
  const Case cases[] = {
      {"/opt/My Apps/tarvo", R"(Exec="/opt/My Apps/tarvo" --autostart)"},
      {"/opt/100%/tarvo", R"(Exec=/opt/100%%/tarvo --autostart)"},
      // In quotes `"`, "$" and "\" get a backslash; the file then doubles every backslash.
      {R"(/opt/a"b$c\d/tarvo)", R"(Exec="/opt/a\\"b\\$c\\\\d/tarvo" --autostart)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    auto autostart = entry(c.exe);
    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_THAT(lines(read(entry_file())), ::testing::Contains(c.exec));
    // is_enabled must undo both escapings and find the same exe in the Exec line.
    EXPECT_TRUE(*autostart.is_enabled()) << "the entry must read back as this program";
  }
}

// An entry written for another exe does not count as enabled for this one. Appending "Hidden=true"
// to this program's own entry turns it off too.
TEST_F(AutostartTest, IsEnabledOnlyForAnEntryThatRunsThisProgram) {
  ASSERT_TRUE(entry("/opt/old/tarvo").enable().ok());
  EXPECT_FALSE(*entry("/opt/tarvo/tarvo").is_enabled());

  ASSERT_TRUE(entry().enable().ok());
  std::ofstream(entry_file(), std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(*entry().is_enabled()) << "a hidden entry does not run";
}

TEST_F(AutostartTest, DisableRemovesTheEntryAndToleratesItsAbsence) {
  auto autostart = entry();
  ASSERT_TRUE(autostart.enable().ok());
  auto disabled = autostart.disable();
  ASSERT_TRUE(disabled.ok()) << disabled.error();
  EXPECT_FALSE(fs::exists(entry_file()));
  EXPECT_FALSE(*autostart.is_enabled());

  auto again = autostart.disable();
  EXPECT_TRUE(again.ok()) << again.error();
}

// With XDG_CONFIG_HOME unset, the entry goes under HOME/.config/autostart. These inner ScopedEnvs
// are destroyed before the fixture's, so the variables are restored in reverse order.
TEST_F(AutostartTest, WithoutXdgConfigHomeTheEntryGoesUnderHome) {
  ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", (dir / "home").string());
  EXPECT_EQ(*entry().entry_path(), dir / "home" / ".config" / "autostart" / "app.tarvo.desk.desktop");
}

// An empty exe makes enable fail with that message and write no file.
TEST_F(AutostartTest, EnableFailsWithoutAKnownProgram) {
  auto enabled = entry("").enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_THAT(enabled.error(), HasSubstr("this program's file is unknown"));
  EXPECT_FALSE(fs::exists(entry_file()));
}

}  // namespace
}  // namespace tarvo::platform
