// Nothing acknowledged is lost: uploads answered OK survive SIGKILL under
// load, and a queue that can't be written answers 503 instead of OK.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "relay/relay_kill.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// A few trials here; bench/relay/kill-trials.sh runs fifty.
TEST(RelayDurability, UploadsAnsweredOkSurviveAKillUnderLoad) {
#ifdef _WIN32
  // Under wine the killed probe's run sometimes never ends (seen in clean
  // runs, not reproduced on demand): Linux only until it is understood.
  GTEST_SKIP() << "the kill under load can hang under wine";
#endif
  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  KillTally tally;
  for (int i = 0; i < 3 && tally.failure.empty(); ++i) kill_trial(random, tally);
  ASSERT_EQ(tally.failure, "") << "seed " << seed;
  EXPECT_GT(tally.acknowledged, 0u) << "seed " << seed;
  EXPECT_EQ(tally.lost, 0u) << "of " << tally.acknowledged << " acknowledged, seed " << seed;
  std::printf("kill trials: %d, acknowledged %zu, lost %zu, duplicates %zu\n", tally.trials, tally.acknowledged,
              tally.lost, tally.duplicates);
}

#ifndef _WIN32  // a private mount namespace over a tmpfs (unshare, mount) is Linux's
// The probe runs in a private mount namespace over a 1 MiB tmpfs: the
// uploads that fit are answered OK, the first that doesn't gets 503 and is
// not queued; once the queue drains there is room again.
TEST(RelayDurability, AFullDiskAnswers503AndLosesNothingAnswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private tmpfs";
  TempDir dir;
  Upstream up;
  up.close();
  const std::string script = R"(mount -t tmpfs -o size=1m tmpfs "$1" && exec "$2" "$1" "$3" 50)";
  Probe program({"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", dir.path.string(),
                 path_to_utf8(probe_program()), up.base()});
  if (!program.started()) GTEST_SKIP() << "no private tmpfs here: " << program.first_line();

  const std::string body(64 * 1024, 'r');
  std::vector<std::string> acknowledged;
  int refused = 0;
  for (int i = 0; i < 40 && refused == 0; ++i) {
    std::string target = "/iclock/cdata?SN=D1&table=OPERLOG&id=" + std::to_string(i);
    auto r = request(program.port(), "POST", target, body);
    if (r.status == 200) {
      acknowledged.push_back(target);
    } else {
      EXPECT_EQ(r.status, 503) << r.body;
      ++refused;
    }
  }
  ASSERT_EQ(refused, 1) << "the disk never filled";
  ASSERT_GT(acknowledged.size(), 3u);

  up.reopen();
  ASSERT_TRUE(eventually([&] { return up.count() >= acknowledged.size(); }));
  std::vector<std::string> delivered;
  for (auto& s : up.seen()) delivered.push_back(s.target);
  EXPECT_EQ(delivered, acknowledged);  // each once, in order, and not the refused one

  // Delivered uploads free their room.
  EXPECT_EQ(request(program.port(), "POST", "/iclock/cdata?SN=D1&table=OPERLOG&id=again", body).status, 200);
  EXPECT_TRUE(eventually([&] { return up.count() == acknowledged.size() + 1; }));
}
#endif

}  // namespace
}  // namespace tarvo
