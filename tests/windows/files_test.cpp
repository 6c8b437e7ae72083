/*
 * Tests the Windows file helpers in a per-process temp folder. These are atomic replacing writes,
 * moves and flushes, opening a file only beneath a given folder, anonymous spool files and UTF-8
 * path names. The helpers read, names and read_all inspect results from outside. names converts
 * file names to UTF-8, so listings compare with plain strings. read_all reads 7 bytes at a time to
 * exercise repeated sequential reads.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "util/path_text.h"

namespace tarvo::platform::files {
namespace {

namespace fs = std::filesystem;

// "نادي é": Arabic and a Latin letter with an accent, outside any one ANSI
// code page.
const std::string kUtf8Name = "\xd9\x86\xd8\xa7\xd8\xaf\xd9\x8a \xc3\xa9";

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvo-files-test-" + std::to_string(::GetCurrentProcessId()));
    // Clears any folder left by an earlier run that had the same process id.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // Uses the error_code overload so a failed cleanup does not throw out of TearDown.
    fs::remove_all(dir, ec);
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::vector<std::string> names(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(p)) out.push_back(path_to_utf8(e.path().filename()));
    return out;
  }
  static std::string read_all(File& f) {
    std::string out;
    char buffer[7];  // small, so a read takes several calls
    while (true) {
      auto n = f.read(buffer, sizeof buffer);
      EXPECT_TRUE(n) << n.error();
      // Stops on an error, which the expectation above reports, or on a zero-length read. A
      // 16-byte file is read as 7, 7, 2, then 0.
      if (!n || *n == 0) return out;
      out.append(buffer, *n);
    }
  }

  fs::path dir;
};

TEST_F(WindowsFilesTest, WriteDurablyCreatesAndReplacesLeavingNoPartFile) {
  const fs::path target = dir / "settings.json";
  ASSERT_TRUE(write_durably(target, "first"));
  EXPECT_EQ(read(target), "first");
  auto again = write_durably(target, std::string(100000, 'x'));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read(target), std::string(100000, 'x'));
  // Only the target remains after replacing a 5-byte file with 100,000 bytes, so no temporary file
  // is left behind.
  EXPECT_EQ(names(dir), std::vector<std::string>{"settings.json"});
}

TEST_F(WindowsFilesTest, WriteDurablyIntoAMissingFolderFailsAndCreatesNothing) {
  auto written = write_durably(dir / "missing" / "a.txt", "x");
  EXPECT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  // The failed write must leave the test folder empty.
  EXPECT_TRUE(names(dir).empty());
}

TEST_F(WindowsFilesTest, ReplaceMovesOverAnExistingFile) {
  std::ofstream(dir / "a") << "new";
  std::ofstream(dir / "b") << "old";
  // replace moves the first path over the second, replacing the existing file.
  ASSERT_TRUE(replace(dir / "a", dir / "b"));
  EXPECT_EQ(read(dir / "b"), "new");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_TRUE(flush_file(dir / "b"));
  EXPECT_TRUE(flush_folder(dir));
}

TEST_F(WindowsFilesTest, OpenBeneathReadsAFileInsideTheFolder) {
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "inner.txt", std::ios::binary) << "0123456789abcdef";
  auto f = open_beneath(dir, "sub/inner.txt");
  ASSERT_TRUE(f) << f.error();
  auto size = f->size();
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, 16u);
  char at[4];
  // Offset 10 of "0123456789abcdef" gives "abcd".
  auto n = f->read_at(10, at, sizeof at);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(std::string(at, *n), "abcd");
  EXPECT_EQ(read_all(*f), "0123456789abcdef") << "read_at leaves the position alone";
}

TEST_F(WindowsFilesTest, OpenBeneathRefusesWhatIsNotAFileBeneath) {
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "inner.txt") << "x";
  std::ofstream(dir.parent_path() / "tarvo-files-outside.txt") << "outside";
  // Each of these must fail. They cover leaving the folder, dot segments, a folder, a trailing
  // slash, a missing file, an empty segment, an empty path, a backslash, a stream suffix, a
  // trailing dot and an absolute path.
  const char* refused[] = {"..",
                           "../tarvo-files-outside.txt",
                           "sub/../sub/inner.txt",
                           "sub",
                           "sub/",
                           "missing.txt",
                           "sub//inner.txt",
                           "",
                           "./sub/inner.txt",
                           "sub\\inner.txt",
                           "sub/inner.txt:stream",
                           "sub/inner.txt.",
                           "C:/Windows/win.ini"};
  for (const char* relative : refused) EXPECT_FALSE(open_beneath(dir, relative)) << relative;
  fs::remove(dir.parent_path() / "tarvo-files-outside.txt");
}

TEST_F(WindowsFilesTest, OpenBeneathRefusesAHardLinkedFile) {
  std::ofstream(dir / "one.txt") << "x";
  // The test is skipped where the file system cannot make hard links.
  if (!::CreateHardLinkW((dir / "two.txt").wstring().c_str(), (dir / "one.txt").wstring().c_str(), nullptr))
    GTEST_SKIP() << "no hard links here";
  auto f = open_beneath(dir, "one.txt");
  ASSERT_FALSE(f);
  // A file inside the folder is still refused once it has a second link.
  EXPECT_EQ(f.error(), "a file with more than one link");
}

TEST_F(WindowsFilesTest, AnonymousFileHoldsDataAndIsGoneWhenClosed) {
  {
    auto f = anonymous_file(dir);
    ASSERT_TRUE(f) << f.error();
    ASSERT_TRUE(f->write_all("spooled body", 12));
    char back[12];
    auto n = f->read_at(0, back, sizeof back);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(std::string(back, *n), "spooled body");
    EXPECT_EQ(*f->size(), 12u);
  }
  // Once the file is closed, nothing remains in the folder.
  EXPECT_TRUE(names(dir).empty());
}

TEST_F(WindowsFilesTest, Utf8FolderNamesRoundTrip) {
  const fs::path folder = dir / path_from_utf8(kUtf8Name);
  fs::create_directories(folder);
  EXPECT_EQ(names(dir), std::vector<std::string>{kUtf8Name});
  ASSERT_TRUE(write_durably(folder / path_from_utf8(kUtf8Name + ".txt"), "inside"));
  // open_beneath takes the relative path as UTF-8 text with forward slashes.
  auto f = open_beneath(dir, kUtf8Name + "/" + kUtf8Name + ".txt");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(read_all(*f), "inside");
}

}  // namespace
}  // namespace tarvo::platform::files
