// Applications for the diagnostics commands: one whose elevated steps are
// recorded (or go to a given runner), and a call that must succeed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/diag.h"
#include "platform/elevation.h"
#include "support/fakes.h"

namespace tarvo::diag {

using testing::TestApp;

inline json call_ok(TestApp& t, const char* name, const json& args) {
  auto answer = t.call(name, args);
  EXPECT_TRUE(answer && answer->ok) << (answer ? answer->value.dump() : "not handled");
  return answer ? answer->value : json();
}

// A TestApp whose elevated steps go to `runner`.
struct FixApp {
  TestApp t;
  std::vector<std::vector<std::string>> runs;
  explicit FixApp(platform::ElevatedRunner runner = {}) {
    DiagServices s;
    s.fixes.elevate = std::move(runner);
    if (!s.fixes.elevate)
      s.fixes.elevate = [this](const std::vector<std::string>& argv) -> Result<platform::ElevatedExit> {
        runs.push_back(argv);
        return platform::ElevatedExit::exited(0);
      };
    t.app->manage(std::make_unique<DiagServices>(std::move(s)));
  }
  testing::Answer fix(const json& f) {
    auto a = t.call("diag_fix", {{"fix", f}});
    return a ? *a : testing::Answer{false, "not handled"};
  }
};

}  // namespace tarvo::diag
