// The platform's durable write and safe opening that the relay's files rest
// on, where they need POSIX: the mode given whatever the umask, a file size
// limit (RLIMIT_FSIZE), and named pipes and links in the tree.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "relay/support.h"

namespace tarvo::relay {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::read_file;
using tarvo::testing::TempDir;
using tarvo::testing::write_file;

TEST(DurableWrite, ReplacesWholeWithTheModeGivenAndNoPartFileLeft) {
  TempDir dir;
  fs::path file = dir.path / "tarvo";
  ASSERT_TRUE(platform::files::write_durably(file, "old"));
  // A umask of 077 would strip the group and other bits from 0755 if the write applied it. The old
  // mask is restored straight after so that other tests are unaffected.
  mode_t before = ::umask(077);  // the mode is the one given, whatever the umask
  auto written = platform::files::write_durably(file, "new program", 0755);
  ::umask(before);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(file), "new program");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Only the target is left in the folder, so the part file the write went through was not left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(DurableWrite, APartThatCannotBeWrittenLeavesTheOldContent) {
  TempDir dir;
  fs::path file = dir.path / "saved.json";
  ASSERT_TRUE(platform::files::write_durably(file, "old"));
  // The part file is made, but no more than 4 bytes of it can be written.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring the
  // signal turns the oversized write into an error return instead.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = platform::files::write_durably(file, "a much longer new content");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  // The write reports failure, the target still holds "old", and the folder holds only that one
  // file.
  EXPECT_FALSE(written);
  EXPECT_EQ(read_file(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "the part file is gone";

  // A parent folder that does not exist also makes the write fail.
  auto missing = platform::files::write_durably(dir.path / "no" / "such", "x");
  EXPECT_FALSE(missing);
}

TEST(OpenBeneath, OpensOnlyARegularFileWithOneLinkReachedWithoutLinks) {
  TempDir dir;
  fs::path root = dir.path / "public";
  fs::create_directories(root / "sub");
  write_file(root / "sub" / "a.txt", "inside");
  write_file(dir.path / "secret.txt", "outside");
  fs::create_symlink(dir.path / "secret.txt", root / "link.txt");
  fs::create_directory_symlink(dir.path, root / "up");
  write_file(root / "twice.txt", "linked");
  fs::create_hard_link(root / "twice.txt", dir.path / "elsewhere.txt");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  auto f = platform::files::open_beneath(root, "sub/a.txt");
  ASSERT_TRUE(f) << f.error();
  char buffer[16];
  // read_at reads from offset 2, so "inside" yields "side". The plain read that follows still
  // starts at 0.
  auto n = f->read_at(2, buffer, sizeof buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "side");
  n = f->read(buffer, sizeof buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "inside") << "read_at leaves the position alone";
  EXPECT_EQ(*f->size(), 6u);

  // The refused names cover: a link to a file outside; a path through a directory link; "..", "."
  // or a doubled slash, even when the path would resolve inside; a trailing slash; the empty name;
  // a directory; a file with a second hard link; a named pipe; and a missing file.
  const char* refused[] = {"link.txt",   "up/secret.txt", "..", "../secret.txt", "sub/../sub/a.txt", "./sub/a.txt",
                           "sub//a.txt", "sub/",          "",   "sub",           "twice.txt",        "pipe",
                           "missing.txt"};
  for (const char* relative : refused) EXPECT_FALSE(platform::files::open_beneath(root, relative)) << relative;
  // A refusal carries a reason string. A hard-linked file is told apart by this exact message.
  EXPECT_EQ(platform::files::open_beneath(root, "twice.txt").error(), "a file with more than one link");
}

}  // namespace
}  // namespace tarvo::relay
