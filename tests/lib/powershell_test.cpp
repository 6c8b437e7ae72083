// The -EncodedCommand form and the elevated exit-code rule (texts only; the
// runs themselves are in elevation_run_test.cpp).
#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "util/powershell.h"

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
      {"\xFF", "/f8="},                  // a malformed byte becomes U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(encode_powershell(c.script), c.encoded) << c.script;
}

TEST(ElevatedOutcome, TheRefusalIsApartFromExitCodes) {
  using platform::ElevatedExit;
  EXPECT_TRUE(platform::elevated_outcome(ElevatedExit::exited(0)).ok());
  EXPECT_EQ(platform::elevated_outcome(ElevatedExit::refused()).error(), "canceled");
  for (int code : {1, 2, 126, 127, -1})
    EXPECT_EQ(platform::elevated_outcome(ElevatedExit::exited(code)).error(), "failed (" + std::to_string(code) + ")");
}

}  // namespace
}  // namespace tarvo
