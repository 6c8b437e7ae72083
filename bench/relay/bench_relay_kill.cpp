// The relay killed with SIGKILL under load, many times over: each trial
// starts the probe program, has terminals post uploads of mixed sizes (0 B
// to 1 MiB), kills it at a random moment, starts it again and lets the queue
// drain. Prints how many uploads were answered OK, how many of those never
// reached the gym server (must be 0) and how many arrived twice. Exits 1 when
// one was lost or a trial could not run.
//
// Usage: bench_relay_kill [trials]   (default 50)
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "relay/relay_kill.h"

using namespace tarvo::testing;

int main(int argc, char** argv) {
  int trials = argc > 1 ? std::atoi(argv[1]) : 50;
  std::mt19937 random(std::random_device{}());
  KillTally tally;
  try {
    for (int i = 0; i < trials && tally.failure.empty(); ++i) kill_trial(random, tally);
  } catch (const std::exception& e) {  // the probe could not be started
    tally.failure = e.what();
  }
  if (!tally.failure.empty()) return std::printf("FAIL bench_relay_kill: %s\n", tally.failure.c_str()), 1;
  std::printf("relay kill trials: %d\n", tally.trials);
  std::printf("  answered OK: %zu, lost: %zu, delivered twice: %zu\n", tally.acknowledged, tally.lost,
              tally.duplicates);
  std::printf("goal\trelay killed under load: uploads answered OK and lost (%d trials)\t0\t%zu\n", tally.trials,
              tally.lost);
  std::printf("goal\trelay killed under load: uploads delivered twice\t\u2014\t%zu of %zu\n", tally.duplicates,
              tally.acknowledged);
  if (tally.lost != 0) return std::printf("FAIL bench_relay_kill: %zu answered uploads were lost\n", tally.lost), 1;
  return 0;
}
