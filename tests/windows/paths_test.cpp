/*
 * Checks the Windows lookups of the user's documents folder, a per-program data folder and the
 * running program's own path. Each comes back absolute, the folders can be created, and the data
 * lookup does not create its folder by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "util/path_text.h"

namespace tarvo::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsPathsTest, UserFoldersAreAbsoluteAndUsable) {
  auto documents = documents_dir();
  ASSERT_TRUE(documents) << documents.error();
  EXPECT_TRUE(documents->is_absolute());
  std::error_code ec;
  fs::create_directories(*documents, ec);
  EXPECT_TRUE(fs::is_directory(*documents)) << ec.message();

  // A name beyond ASCII stays intact.
  auto data = app_data_dir("app.tarvo.paths-test-\xc3\xa9");
  ASSERT_TRUE(data) << data.error();
  EXPECT_TRUE(data->is_absolute());
  EXPECT_EQ(path_to_utf8(data->filename()), "app.tarvo.paths-test-\xc3\xa9");
  EXPECT_FALSE(fs::exists(*data)) << "not created by the lookup";
  fs::create_directories(*data, ec);
  EXPECT_TRUE(fs::is_directory(*data)) << ec.message();
  // Removes only the data folder made here; the documents folder is left in place.
  fs::remove(*data, ec);
}

TEST(WindowsPathsTest, CurrentExeIsThisProgram) {
  auto exe = current_exe();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->extension(), ".exe");
  EXPECT_TRUE(fs::is_regular_file(*exe));
}

}  // namespace
}  // namespace tarvo::platform
