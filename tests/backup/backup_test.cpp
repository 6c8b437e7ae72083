// The backup file commands through the bridge, with Documents in a
// temporary folder (XDG_DOCUMENTS_DIR).
#ifndef _WIN32
#include <unistd.h>  // geteuid
#endif

#include <atomic>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.h"
#include "host/support.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "support/fakes.h"
#include "util/path_text.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

// Sets an environment variable of this process, or removes it (nullptr).
void set_env(const char* name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, so nullptr means removal on both branches.
  _putenv_s(name, value ? value : "");
#else
  // The last argument 1 replaces any earlier value, so each test's SetUp points the variable at
  // that test's own folder.
  if (value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

// True when a folder without write permission refuses new files to this
// process: not for root, and not on Windows, whose read-only attribute does
// not apply to folders.
bool folder_modes_bind() {
#ifdef _WIN32
  // Nothing on Windows makes a folder refuse new files by its modes, so callers must block writes
  // another way.
  return false;
#else
  // An effective user id of 0 is root, which writes past permission bits.
  return geteuid() != 0;
#endif
}

// A new empty folder in the system's temporary folder, removed with all it
// holds at the end.
class TempDir {
 public:
  // The name joins the prefix, this process's id and a counter, e.g. "tarvo-docs-1234-0".
  // create_directory returns false when that folder already exists, so the loop tries "-1", "-2"
  // and so on until it makes a new one.
  explicit TempDir(const std::string& prefix) {
    // The counter is static and atomic, so two objects built in this process, even on different
    // threads, never draw the same number.
    static std::atomic<unsigned> counter{0};
    const auto base = fs::temp_directory_path();
    const std::string stem = prefix + std::to_string(platform::current_process_id()) + "-";
    do path_ = base / (stem + std::to_string(counter++));
    while (!fs::create_directory(path_));
  }
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Copying is deleted because two copies would both remove the same folder when destroyed.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Each test gets its own Documents folder and a new TestApp. docs is declared before app, so the
// folder exists while the app is built and is removed only after the app is destroyed.
class BackupCommands : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so the temporary folder already exists when
  // the variable points at it.
  void SetUp() override {
    set_env("XDG_DOCUMENTS_DIR", docs.path().string().c_str());
    // Windows takes Documents from the user's known folders, which no
    // variable of this process moves: the commands would write to the real one.
    auto documents = platform::documents_dir();
    // Skips when documents_dir gives nothing or another folder, so the commands never touch a real
    // Documents folder.
    if (!documents || *documents != docs.path())
      GTEST_SKIP() << "the Documents folder cannot be moved to a temporary folder here";
  }
  // Removing the variable lets later tests in this process see the usual Documents folder.
  void TearDown() override { set_env("XDG_DOCUMENTS_DIR", nullptr); }

  // An empty result means no command by that name was handled; the test records a failure and goes
  // on with a default Answer.
  Answer call(const std::string& name, const json& args) {
    auto answer = app.call(name, args);
    EXPECT_TRUE(answer) << name << " not handled";
    return answer ? *answer : Answer{};
  }
  // The expected paths put every backup folder inside "Tarvo Backups" under Documents.
  fs::path root() const { return docs.path() / "Tarvo Backups"; }
  std::string bytes(const fs::path& p) { return read_text(p); }

  TempDir docs{"tarvo-docs-"};
  TestApp app;
};

// Worked example: "..\\..\\etc" becomes ".._.._etc" once its separators become '_', and then
// "_.._etc" once its leading dots are trimmed. "  . spaced .  " loses its outer white space first
// and then its outer dots, giving " spaced ". Reserved device names are refused even with an
// extension or a space before the dot, but longer words and "com0" are not.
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
      {" . . ", " "},   // the white space between the dots stays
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
      // The message is built only when the assertion fails, which means r holds a value, so *r is
      // valid there.
      ASSERT_FALSE(r) << c.in << " gave " << *r;
      // rfind from position 0 succeeds only at position 0, so this checks that the error starts
      // with the prefix.
      EXPECT_EQ(r.error().rfind("invalid name: \"", 0), 0u) << r.error();
    }
  }
}

TEST(SafeBackupName, TheRefusalQuotesTheUnchangedName) {
  // The refusal quotes the name as it was given, not the trimmed form the check looked at.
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
  // The mark FF FE is followed by each character as two bytes, low byte first: 2 + 3 × 2 = 8
  // bytes. The length is passed explicitly because the string holds NUL bytes.
  EXPECT_EQ(bytes(root() / "Gym" / "b.txt"), std::string("\xFF\xFE"
                                                         "a\0b\0c\0",
                                                         8));
  // The four UTF-8 bytes stand for a character above U+FFFF, so they become the two units D83D and
  // DE00. Each unit is written low byte first after the mark.
  EXPECT_EQ(backup::utf16le_with_bom("\xF0\x9F\x98\x80"), std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6))
      << "a surrogate pair";

  // utf16 absent or null writes UTF-8
  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "c.txt"}, {"contents", "é"}}).ok);
  // A null utf16 is treated like a missing one.
  ASSERT_TRUE(call("backup_write", {{"folder", "Gym"}, {"name", "d.txt"}, {"contents", "é"}, {"utf16", nullptr}}).ok);
  EXPECT_EQ(bytes(root() / "Gym" / "c.txt"), "é");
  EXPECT_EQ(bytes(root() / "Gym" / "d.txt"), "é");

  // Writing an existing name again replaces its contents.
  ASSERT_TRUE(
      call("backup_write", {{"folder", "Gym"}, {"name", "a.txt"}, {"contents", "second"}, {"utf16", false}}).ok);
  EXPECT_EQ(bytes(root() / "Gym" / "a.txt"), "second");
  // Finding no entry ending in ".part" shows that no temporary file is left behind, even after a
  // replacement.
  for (auto& e : fs::directory_iterator(root() / "Gym")) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(BackupCommands, FolderAndFileNamesBeyondAsciiRoundTrip) {
  for (std::string folder : {"\xC3\xA9", "\xD9\x86\xD8\xA7\xD8\xAF\xD9\x8A"}) {  // "é", "نادي"
    const std::string name = folder + " \xD9\x86.json";
    auto written = call("backup_write", {{"folder", folder}, {"name", name}, {"contents", "{\"a\":1}"}});
    ASSERT_TRUE(written.ok) << written.value;
    // The expected path is built from UTF-8 and turned back with path_to_utf8. On Windows,
    // path::string() uses the narrow native encoding, which need not be UTF-8.
    const fs::path file = root() / path_from_utf8(folder) / path_from_utf8(name);
    EXPECT_EQ(written.value, path_to_utf8(file));
    EXPECT_EQ(bytes(file), "{\"a\":1}");
    EXPECT_EQ(call("backup_read", {{"folder", folder}, {"name", name}}).value, "{\"a\":1}");
    // The listing gives back the same UTF-8 name that was written.
    EXPECT_EQ(call("backup_list", {{"folder", folder}}).value, json::array({name}));
    EXPECT_TRUE(call("backup_delete", {{"folder", folder}, {"name", name}}).ok);
    EXPECT_EQ(call("backup_list", {{"folder", folder}}).value, json::array());
  }
}

// The file operations under a root the caller gives, as the commands use
// them under Documents: names beyond ASCII reach the disk as the same
// characters, and nothing leaves the folder.
TEST(BackupFiles, RoundTripUnderAGivenRoot) {
  // Calls the file functions with a root of its own, so no environment variable or Documents
  // folder is involved.
  TempDir root("tarvo-backups-");
  for (std::string folder : {"Gym", "\xC3\xA9", "\xD9\x86\xD8\xA7\xD8\xAF\xD9\x8A"}) {  // "é", "نادي"
    const std::string name = folder + " \xD9\x86.json";
    const fs::path file = root.path() / path_from_utf8(folder) / path_from_utf8(name);
    auto written = backup::write_file(root.path(), folder, name, "{\"a\":1}", false);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, path_to_utf8(file));
    EXPECT_EQ(read_text(file), "{\"a\":1}");
    auto read = backup::read_file(root.path(), folder, name);
    ASSERT_TRUE(read) << read.error();
    // read_file holds an optional inside its result: the text when the file exists, and nullopt
    // once it is gone (see the check after the delete).
    EXPECT_EQ(*read, std::optional<std::string>("{\"a\":1}"));
    auto listed = backup::list_files(root.path(), folder);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, std::vector<std::string>{name});

    ASSERT_TRUE(backup::write_file(root.path(), folder, name, "\xC3\xA9", true));
    // The two-byte UTF-8 "é" becomes the single unit E9 00 after the FF FE mark.
    EXPECT_EQ(read_text(file), std::string("\xFF\xFE\xE9\x00", 4));
    EXPECT_TRUE(backup::delete_file(root.path(), folder, name));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(*backup::read_file(root.path(), folder, name), std::nullopt);
  }
  // "../../x" becomes ".._.._x" and then "_.._x"; "../y/z" becomes ".._y_z" and then "_y_z". Both
  // stay one level each below the root.
  auto escaped = backup::write_file(root.path(), "../../x", "../y/z", "1", false);
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(*escaped, path_to_utf8(root.path() / "_.._x" / "_y_z"));
  EXPECT_FALSE(fs::exists(root.path().parent_path() / "x"));
  // The check walks into every subfolder, so a leftover temporary file at any depth would be
  // found.
  for (auto& e : fs::recursive_directory_iterator(root.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(BackupCommands, NamesThatWouldLeaveTheFolderStayInside) {
  auto escaped = call("backup_write", {{"folder", "../../x"}, {"name", "../y/z"}, {"contents", "1"}, {"utf16", false}});
  ASSERT_TRUE(escaped.ok) << escaped.value;
  EXPECT_EQ(escaped.value, (root() / "_.._x" / "_y_z").string());
  EXPECT_FALSE(fs::exists(docs.path().parent_path() / "x"));

  // These are refused rather than rewritten: ".." is only dots, "   " is only spaces, and "CON" is
  // a reserved name. The command passes on the same "invalid name" text as safe_backup_name.
  for (std::string folder : {"..", "   ", "CON"}) {
    auto refused = call("backup_write", {{"folder", folder}, {"name", "a"}, {"contents", "1"}, {"utf16", false}});
    EXPECT_FALSE(refused.ok) << folder;
    EXPECT_EQ(refused.value.get<std::string>().rfind("invalid name: \"", 0), 0u) << refused.value;
  }
  EXPECT_FALSE(call("backup_read", {{"folder", "Gym"}, {"name", ".."}}).ok);
  EXPECT_FALSE(call("backup_delete", {{"folder", "."}, {"name", "a"}}).ok);
}

// Something missing is not an error: read answers null, list answers an empty array, and delete
// answers null, all with ok set.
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
  // The subfolder checks that listing gives files only.
  fs::create_directories(root() / "Gym" / "sub");
  EXPECT_EQ(call("backup_read", {{"folder", "Gym"}, {"name", "one.json"}}).value, "{}");
  auto wide = call("backup_read", {{"folder", "Gym"}, {"name", "wide.csv"}});
  // A file written as UTF-16 is refused when it is read back.
  EXPECT_FALSE(wide.ok) << "a UTF-16 file is not read back";

  auto list = call("backup_list", {{"folder", "Gym"}}).value;
  std::vector<std::string> names = list.get<std::vector<std::string>>();
  // Sorted because the listing's order is not part of the contract.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.json", "wide.csv"})) << "files only, no subfolder";

  EXPECT_TRUE(call("backup_delete", {{"folder", "Gym"}, {"name", "one.json"}}).ok);
  EXPECT_FALSE(fs::exists(root() / "Gym" / "one.json"));
}

TEST_F(BackupCommands, AnUnwritableFolderIsTheSystemsError) {
  // Root passes the permission check, so a regular file named "Blocked" takes the folder's place
  // and makes creating it fail.
  if (!folder_modes_bind()) {
    // root writes anywhere; a file in the folder's place makes creation fail instead
    fs::create_directories(root());
    std::ofstream(root() / "Blocked") << "x";
  } else {
    fs::create_directories(root() / "Blocked");
    // With owner read and execute only, the folder can be entered but no entry can be created in
    // it.
    fs::permissions(root() / "Blocked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  auto a = call("backup_write", {{"folder", "Blocked"}, {"name", "a"}, {"contents", "1"}, {"utf16", false}});
  EXPECT_FALSE(a.ok);
  // The system's error text names the folder that could not be written.
  EXPECT_NE(a.value.get<std::string>().find("Blocked"), std::string::npos) << a.value;
}

#ifndef _WIN32
// An xdg-open script on PATH stands in for the file manager; Windows opens
// Explorer through the shell, which nothing here can stand in for.
TEST_F(BackupCommands, RevealCreatesTheFolderAndOpensItInTheFileManager) {
  TempDir bin("tarvo-bin-");
  const fs::path log = bin.path() / "opened";
  {
    std::ofstream script(bin.path() / "xdg-open");
    // printf '%s' writes the first argument with no newline, so the log matches the folder's path
    // exactly.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log.string() << "'\n";
  }
  fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
  const std::string old_path = std::getenv("PATH");
  // The script's folder goes first in PATH, so this xdg-open is found before any real one.
  set_env("PATH", (bin.path().string() + ":" + old_path).c_str());
  auto a = call("backup_reveal", {{"folder", "Support"}});
  EXPECT_TRUE(a.ok) << a.value;
  // The opener runs as a separate process and may write its log after the command has answered, so
  // the test polls for up to five seconds.
  EXPECT_TRUE(wait_until(std::chrono::seconds(5), [&] { return !read_text(log).empty(); }));
  EXPECT_EQ(read_text(log), (root() / "Support").string());
  EXPECT_TRUE(fs::is_directory(root() / "Support"));

  // With PATH holding only the emptied folder, no xdg-open can be found at all.
  set_env("PATH", bin.path().c_str());
  fs::remove(bin.path() / "xdg-open");
  auto missing = call("backup_reveal", {{"folder", "Support"}});
  // The process's PATH is restored before the checks, so later tests find their usual programs.
  set_env("PATH", old_path.c_str());
  EXPECT_FALSE(missing.ok);
  // The failure names the program that could not be started.
  EXPECT_NE(missing.value.get<std::string>().find("xdg-open"), std::string::npos) << missing.value;
}
#endif

}  // namespace
}  // namespace tarvo
