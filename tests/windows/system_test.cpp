#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <thread>

#include "platform/system.h"

namespace tarvo::platform {
namespace {

TEST(WindowsSystemTest, FactsOfTheSystem) {
  EXPECT_EQ(current_process_id(), static_cast<ProcessId>(::GetCurrentProcessId()));
  EXPECT_EQ(machine_arch(), "x86_64");  // the suites are a 64-bit build on a 64-bit system
  EXPECT_EQ(path_list_separator(), ';');
  EXPECT_TRUE(file_names_ignore_case());
}

TEST(WindowsSystemTest, ExecutableNamesCarryTheSuffixOnce) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"php", "php.exe"}, {"cloudflared", "cloudflared.exe"},   {"php.exe", "php.exe"}, {"PHP.EXE", "PHP.EXE"},
      {"exe", "exe.exe"}, {"tool.exe.bak", "tool.exe.bak.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(executable_name(c.name), c.expected) << c.name;
}

// Fills `depth` frames of 64 KiB each, so that the thread really uses the
// stack it was given.
int deep(int depth) {
  volatile char frame[64 * 1024];
  std::memset(const_cast<char*>(frame), depth & 0xff, sizeof frame);
  return depth == 0 ? frame[100] : deep(depth - 1) + frame[sizeof frame - 1];
}

TEST(WindowsSystemTest, RunWithStackGivesTheStackAndWaits) {
  // 4 MiB of frames: more than a thread gets by default (the executable's
  // header asks for 1 or 2 MiB).
  std::thread::id body_thread;
  int sum = -1;
  auto ran = run_with_stack(8u * 1024u * 1024u, [&] {
    body_thread = std::this_thread::get_id();
    sum = deep(64);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_EQ(sum, 64 * 65 / 2);
}

}  // namespace
}  // namespace tarvo::platform
