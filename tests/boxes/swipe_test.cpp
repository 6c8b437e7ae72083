// Which box calls are swipes, and what they carry.
#include <gtest/gtest.h>

#include "boxes/swipe.h"

namespace tarvo::boxes {
namespace {

// Empty pieces between slashes are skipped. "close" before "script" makes the way "out". The
// number after "script" may have a leading '+' or zeros and defaults to 1; it fits in 32 bits, so
// 4294967296 is refused. The card is one piece of letters and digits, 1 to 32 of them. The query
// string and the fragment are cut off first, matching is case-sensitive, and any piece after the
// card is refused.
TEST(SwipePath, TellsWayScriptAndCard) {
  struct Case {
    const char* url;
    std::optional<Swipe> swipe;
  } cases[] = {
      {"/api/script2/ab12cd", Swipe{"in", 2, "ab12cd"}},
      {"/api/close/script/CARD9?x=1", Swipe{"out", 1, "CARD9"}},
      {"//api///script7//77//", Swipe{"in", 7, "77"}},  // empty pieces don't count
      {"/api/script/123#frag", Swipe{"in", 1, "123"}},
      {"/api/script/12?a#b/c", Swipe{"in", 1, "12"}},
      {"/api/script+7/1", Swipe{"in", 7, "1"}},
      {"/api/script0/1", Swipe{"in", 0, "1"}},
      {"/api/script007/1", Swipe{"in", 7, "1"}},
      {"/api/script4294967295/1", Swipe{"in", 4294967295u, "1"}},
      {"/api/script/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", Swipe{"in", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}},
      {"/api/script/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", std::nullopt},  // 33 characters
      {"/api/script/ab-12", std::nullopt},
      {"/api/script/%41BC", std::nullopt},  // not decoded, so not a card
      {"/api/script2/", std::nullopt},      // no card piece
      {"/api/open/script/12", std::nullopt},
      {"/api/script-7/1", std::nullopt},
      {"/api/script+/1", std::nullopt},
      {"/api/script-/1", std::nullopt},
      {"/api/script4294967296/1", std::nullopt},
      {"/api/Script2/1", std::nullopt},
      {"/api/scriptx/1", std::nullopt},
      {"/API/script/1", std::nullopt},
      {"/api/close/script/1/extra", std::nullopt},
      {"/api/script/1/extra", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_swipe(c.url);
    // Presence is compared first, so the dereferences below only run when both hold a swipe.
    ASSERT_EQ(got.has_value(), c.swipe.has_value()) << c.url;
    if (got) {
      EXPECT_EQ(got->way, c.swipe->way) << c.url;
      EXPECT_EQ(got->script, c.swipe->script) << c.url;
      EXPECT_EQ(got->card, c.swipe->card) << c.url;
    }
  }
}

}  // namespace
}  // namespace tarvo::boxes
