// The elevated steps run for real on Linux: the command's own exit code, and
// pkexec's refusal told apart from it (through prompt programs standing in
// for pkexec).
#include <gtest/gtest.h>

#include "platform/elevation.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvo {
namespace {

TEST(RunElevated, RunsTheCommandAndReportsItsExitCode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root (pkexec would prompt)";
  using platform::ElevatedExit;
  EXPECT_EQ(*platform::run_elevated({"sh", "-c", "exit 3"}), ElevatedExit::exited(3));
  EXPECT_EQ(*platform::run_elevated({"sh", "-c", "exit 2"}), ElevatedExit::exited(2));
  EXPECT_EQ(*platform::run_elevated({"true"}), ElevatedExit::exited(0));
  auto missing = platform::run_elevated({"/nonexistent/tool"});
  EXPECT_FALSE(missing.ok());
}

// Prompt programs standing in for pkexec: one that lets the command run, and
// ones that end the way pkexec does when the dialog is dismissed (126) or
// the authorisation refused (127).
struct FakePrompts {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarvo-prompt-" + std::to_string(::getpid()));
  FakePrompts() {
    std::filesystem::create_directories(dir);
    write("allow", "exec \"$@\"");
    write("dismiss", "exit 126");
    write("refuse", "exit 127");
    write("broken", "exit 1");
  }
  ~FakePrompts() { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& body) {
    std::ofstream(dir / name) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
  }
  std::string operator()(const std::string& name) const { return (dir / name).string(); }
};

TEST(RunElevated, ARefusedPromptIsToldApartFromTheSameExitCodeOfTheCommand) {
  FakePrompts prompt;
  using platform::ElevatedExit;
  struct Case {
    const char* prompt;
    std::vector<std::string> argv;
    ElevatedExit expected;
  } cases[] = {
      {"allow", {"sh", "-c", "exit 0"}, ElevatedExit::exited(0)},
      {"allow", {"sh", "-c", "exit 2"}, ElevatedExit::exited(2)},
      // The command's own 126 and 127 (a missing program) are failures of
      // the step, although pkexec uses the same codes for a refusal.
      {"allow", {"sh", "-c", "exit 126"}, ElevatedExit::exited(126)},
      {"allow", {"/nonexistent/tool"}, ElevatedExit::exited(127)},
      {"dismiss", {"sh", "-c", "exit 0"}, ElevatedExit::refused()},
      {"refuse", {"sh", "-c", "exit 0"}, ElevatedExit::refused()},
  };
  for (const auto& c : cases) {
    auto r = platform::run_elevated_with(prompt(c.prompt), c.argv);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.expected) << c.prompt << " " << c.argv.back();
  }
  auto broken = platform::run_elevated_with(prompt("broken"), {"true"});
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find("failed (1)"), std::string::npos) << broken.error();
  EXPECT_FALSE(platform::run_elevated_with(prompt("missing"), {"true"}).ok());
}

}  // namespace
}  // namespace tarvo
