// The -EncodedCommand form and the elevated exit-code rule.
#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "util/powershell.h"

#include <unistd.h>

namespace tarvo {
namespace {

TEST(EncodePowershell, IsBase64OfUtf16LittleEndian) {
  struct Case {
    const char* script;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"a", "YQA="},
      {"ab", "YQBiAA=="},
      {"abc", "YQBiAGMA"},
      {"dir", "ZABpAHIA"},
      {"é", "6QA="},
      {"\xF0\x9F\x98\x80", "PdgA3g=="},  // U+1F600: a surrogate pair
      {"\xFF", "/f8="},                   // a malformed byte becomes U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(encode_powershell(c.script), c.encoded) << c.script;
}

TEST(ElevatedOutcome, MapsExitCodes) {
  EXPECT_TRUE(platform::elevated_outcome(0).ok());
  EXPECT_EQ(platform::elevated_outcome(2).error(), "canceled");
  EXPECT_EQ(platform::elevated_outcome(1).error(), "failed (1)");
  EXPECT_EQ(platform::elevated_outcome(-1).error(), "failed (-1)");
}

TEST(RunElevated, RunsTheCommandAndReportsItsExitCode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (pkexec would prompt)";
  EXPECT_EQ(*platform::run_elevated({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(*platform::run_elevated({"true"}), 0);
  auto missing = platform::run_elevated({"/nonexistent/tool"});
  EXPECT_FALSE(missing.ok());
}

}  // namespace
}  // namespace tarvo
