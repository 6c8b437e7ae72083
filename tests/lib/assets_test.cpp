// The embedded web build: the generated table (here the fixture page) and
// how request paths find their files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "util/assets.h"

namespace tarvo {
namespace {

// The table must hold exactly the two fixture files. Each file is read raw from the
// TARVO_FIXTURE_PAGE folder and compared with what asset_bytes decodes from its stored blob, so
// any change in decoding shows up as a byte mismatch.
TEST(Assets, EveryFileComesBackByteForByte) {
  const AssetTable& assets = embedded_assets();
  ASSERT_EQ(assets.size(), 2u);
  for (const char* name : {"index.html", "fixture.js"}) {
    const Asset* asset = assets.find(name);
    ASSERT_NE(asset, nullptr) << name;
    std::ifstream file(std::string(TARVO_FIXTURE_PAGE) + "/" + name, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(file)), {});
    auto bytes = asset_bytes(*asset);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, expected) << name;
    // asset->size is the stored length, so being shorter than the file on disk shows that the blob
    // is kept compressed rather than raw.
    EXPECT_LT(asset->size, expected.size()) << name << " is stored compressed";
  }
  EXPECT_EQ(assets.find("index.html")->mime, "text/html; charset=utf-8");
  EXPECT_EQ(assets.find("fixture.js")->mime, "text/javascript; charset=utf-8");
}

// The empty path and "/" give index.html, and a percent-encoded name is decoded before lookup.
// Routes such as /g/12/entrance fall back to the app shell, while /g/12/logo.png and unknown files
// find nothing. A ".." segment is refused even when written as %2e%2e.
TEST(Assets, RequestPathsResolveToFilesOrTheAppShell) {
  const AssetTable& assets = embedded_assets();
  struct Case {
    const char* path;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/fixture.js", "fixture.js"},
      {"/fixture%2Ejs", "fixture.js"},
      {"/g/12/entrance", "index.html"},
      {"/g/12/screen/3", "index.html"},
      {"/missing.js", nullptr},
      {"/g/12/logo.png", nullptr},
      {"/../index.html", nullptr},
      {"/%2e%2e/fixture.js", nullptr},
  };
  for (const auto& c : cases) {
    const Asset* asset = assets.resolve(c.path);
    if (!c.expected) {
      EXPECT_EQ(asset, nullptr) << c.path;
    } else {
      ASSERT_NE(asset, nullptr) << c.path;
      EXPECT_EQ(asset->path, c.expected) << c.path;
    }
  }
}

// Four arbitrary bytes, passed with their own length and a trailing 100, must come back from
// asset_bytes as an error naming the asset rather than as a crash.
TEST(Assets, ACorruptBlobIsAnErrorNotACrash) {
  static const unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x13};
  Asset broken{"broken.js", "text/javascript", garbage, sizeof garbage, 100};
  auto bytes = asset_bytes(broken);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "embedded asset broken.js is corrupt");
}

}  // namespace
}  // namespace tarvo
