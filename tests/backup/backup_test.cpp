// The backup file commands through the bridge, with Documents in a
// temporary folder (XDG_DOCUMENTS_DIR).
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.h"
#include "host/fake_package.h"
#include "host/support.h"
#include "support/fakes.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

class BackupCommands : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DOCUMENTS_DIR", docs.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_DOCUMENTS_DIR"); }

  Answer call(const std::string& name, const json& args) {
    auto answer = app.call(name, args);
    EXPECT_TRUE(answer) << name << " not handled";
    return answer ? *answer : Answer{};
  }
  fs::path root() const { return docs.path() / "Tarvo Backups"; }
  std::string bytes(const fs::path& p) { return read_text(p); }

  TempDir docs{"tarvo-docs-"};
  TestApp app;
};

TEST(SafeBackupName, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> out;  // none: refused
  } cases[] = {
      {"Iron Gym (IG42)", "Iron Gym (IG42)"},
      {"a/b:c", "a_b_c"},
      {"..\\..\\etc", "_.._etc"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:\\Windows", "C__Windows"},
      {"<>\"|?*", "______"},
      {"line\nbreak\x7f", "line_break_"},
      {"\xC2\x85x", "_x"},  // U+0085, a C1 control
      {"..word..", "word"},
      {"  . spaced .  ", " spaced "},
      {"tarvo-data.json", "tarvo-data.json"},
      {"Café ☕", "Café ☕"},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {" . . ", " "},  // the white space between the dots stays
      {" \t\n", "__"},  // control characters are replaced before trimming
      {"CON", std::nullopt},
      {"nul.txt", std::nullopt},
      {"com1", std::nullopt},
      {"LPT9 .log", std::nullopt},
      {"CONSOLE", "CONSOLE"},
      {"com0", "com0"},
  };
  for (const auto& c : cases) {
    auto r = backup::safe_backup_name(c.in);
    if (c.out) {
      ASSERT_TRUE(r) << c.in << ": " << r.error();
      EXPECT_EQ(*r, *c.out) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in << " gave " << *r;
      EXPECT_EQ(r.error().rfind("invalid name: \"", 0), 0u) << r.error();
    }
  }
}

TEST(SafeBackupName, TheRefusalQuotesTheUnchangedName) {
  EXPECT_EQ(backup::safe_backup_name("..").error(), "invalid name: \"..\"");
  EXPECT_EQ(backup::safe_backup_name("\xC2\xA0.. ").error(), "invalid name: \"\xC2\xA0.. \"");
}

TEST_F(BackupCommands, WriteAnswersThePathAndWritesUtf8OrUtf16WithoutPartFiles) {
  auto plain = call("backup_write", {{"folder", "Gym"}, {"name", "a.txt"}, {"contents", "abc"}, {"utf16", false}});
  ASSERT_TRUE(plain.ok) << plain.value;
  EXPECT_EQ(plain.value, (root() / "Gym" / "a.txt").string());
  EXPECT_EQ(bytes(root() / "Gym" / "a.txt"), "abc");

  auto wide = call("backup_write", {{"folder", "Gym"}, {"name", "b.txt"}, {"contents", "abc"}, {"utf16", true}});
  ASSERT_TRUE(wide.ok) << wide.value;
  EXPECT_EQ(bytes(root() / "Gym" / "b.txt"), std::string("\xFF\xFE" "a\0b\0c\0", 8));
  EXPECT_EQ(backup::utf16le_with_bom("\xF0\x9F\x98\x80"), std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)) << "a surrogate pair";

  // utf16 absent or null writes UTF-8
  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "c.txt"}, {"contents", "é"}}).ok);
  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "d.txt"}, {"contents", "é"}, {"utf16", nullptr}}).ok);
  EXPECT_EQ(bytes(root() / "Gym" / "c.txt"), "é");
  EXPECT_EQ(bytes(root() / "Gym" / "d.txt"), "é");

  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "a.txt"}, {"contents", "second"}, {"utf16", false}}).ok);
  EXPECT_EQ(bytes(root() / "Gym" / "a.txt"), "second");
  for (auto& e : fs::directory_iterator(root() / "Gym")) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(BackupCommands, NamesThatWouldLeaveTheFolderStayInside) {
  auto escaped = call("backup_write", {{"folder", "../../x"}, {"name", "../y/z"}, {"contents", "1"}, {"utf16", false}});
  ASSERT_TRUE(escaped.ok) << escaped.value;
  EXPECT_EQ(escaped.value, (root() / "_.._x" / "_y_z").string());
  EXPECT_FALSE(fs::exists(docs.path().parent_path() / "x"));

  for (std::string folder : {"..", "   ", "CON"}) {
    auto refused = call("backup_write", {{"folder", folder}, {"name", "a"}, {"contents", "1"}, {"utf16", false}});
    EXPECT_FALSE(refused.ok) << folder;
    EXPECT_EQ(refused.value.get<std::string>().rfind("invalid name: \"", 0), 0u) << refused.value;
  }
  EXPECT_FALSE(call("backup_read", {{"folder", "Gym"}, {"name", ".."}}).ok);
  EXPECT_FALSE(call("backup_delete", {{"folder", "."}, {"name", "a"}}).ok);
}

TEST_F(BackupCommands, ReadListAndDeleteAnswerAbsenceAsNullOrEmpty) {
  struct Case {
    const char* command;
    json args;
    json answer;
  } absent[] = {
      {"backup_read", {{"folder", "Gym"}, {"name", "never.txt"}}, nullptr},
      {"backup_list", {{"folder", "Nowhere"}}, json::array()},
      {"backup_delete", {{"folder", "Gym"}, {"name", "never.txt"}}, nullptr},
  };
  for (const auto& c : absent) {
    auto a = call(c.command, c.args);
    EXPECT_TRUE(a.ok) << c.command << " " << a.value;
    EXPECT_EQ(a.value, c.answer) << c.command;
  }
  EXPECT_FALSE(fs::exists(root() / "Nowhere")) << "listing does not create the folder";

  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "one.json"}, {"contents", "{}"}, {"utf16", false}}).ok);
  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "wide.csv"}, {"contents", "x"}, {"utf16", true}}).ok);
  fs::create_directories(root() / "Gym" / "sub");
  EXPECT_EQ(call("backup_read", {{"folder", "Gym"}, {"name", "one.json"}}).value, "{}");
  auto wide = call("backup_read", {{"folder", "Gym"}, {"name", "wide.csv"}});
  EXPECT_FALSE(wide.ok) << "a UTF-16 file is not read back";

  auto list = call("backup_list", {{"folder", "Gym"}}).value;
  std::vector<std::string> names = list.get<std::vector<std::string>>();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.json", "wide.csv"})) << "files only, no subfolder";

  EXPECT_TRUE(call("backup_delete", {{"folder", "Gym"}, {"name", "one.json"}}).ok);
  EXPECT_FALSE(fs::exists(root() / "Gym" / "one.json"));
}

TEST_F(BackupCommands, AnUnwritableFolderIsTheSystemsError) {
  if (geteuid() == 0) {
    // root writes anywhere; a file in the folder's place makes creation fail instead
    fs::create_directories(root());
    std::ofstream(root() / "Blocked") << "x";
  } else {
    fs::create_directories(root() / "Blocked");
    chmod((root() / "Blocked").c_str(), 0500);
  }
  auto a = call("backup_write", {{"folder", "Blocked"}, {"name", "a"}, {"contents", "1"}, {"utf16", false}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.value.get<std::string>().find("Blocked"), std::string::npos) << a.value;
}

TEST_F(BackupCommands, RevealCreatesTheFolderAndOpensItInTheFileManager) {
  TempDir bin("tarvo-bin-");
  const fs::path log = bin.path() / "opened";
  {
    std::ofstream script(bin.path() / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log.string() << "'\n";
  }
  chmod((bin.path() / "xdg-open").c_str(), 0755);
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", (bin.path().string() + ":" + old_path).c_str(), 1);
  auto a = call("backup_reveal", {{"folder", "Support"}});
  EXPECT_TRUE(a.ok) << a.value;
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return !read_text(log).empty(); }));
  EXPECT_EQ(read_text(log), (root() / "Support").string());
  EXPECT_TRUE(fs::is_directory(root() / "Support"));

  setenv("PATH", bin.path().c_str(), 1);
  fs::remove(bin.path() / "xdg-open");
  auto missing = call("backup_reveal", {{"folder", "Support"}});
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("xdg-open"), std::string::npos) << missing.value;
}

}  // namespace
}  // namespace tarvo
