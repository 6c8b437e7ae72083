// One running copy per user and application identifier. The first copy
// holds the guard and listens for hand-overs; a later copy hands over its
// arguments and working folder and is told to exit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::platform {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Starts serving hand-overs; `on_hand_over` runs on the window thread.
  virtual void serve(std::function<void(const HandOver&)> on_hand_over) = 0;
};

enum class ClaimOutcome {
  first,        // we hold the guard
  handed_over,  // a running copy took our arguments: exit with 0
  no_listener,  // the guard is held but nobody answered: start normally
};

struct Claim {
  ClaimOutcome outcome;
  std::unique_ptr<SingleInstance> guard;  // set for `first`
};

}  // namespace tarvo::platform
