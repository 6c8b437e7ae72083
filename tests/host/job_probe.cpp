// A stand-in for the program in the kill-on-close test: starts, from a thread
// that ends at once, a shell that leaves a child in its own session and a
// grandchild below a child that exits (an orphan), prints the process ids of
// all of them on one line, then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/process.h"

int main() {
  using namespace tarvo::platform;
  std::string line;
  std::thread spawner([&] {
    ProcessSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c",
                 "setsid sleep 300 & a=$!; (sleep 300 & echo $! > \"$0\") & wait $!; "
                 "echo \"$a $(cat \"$0\")\"; exec sleep 300",
                 "/tmp/tarvo-job-probe-" + std::to_string(getpid())};
    spec.out = Stdio::piped;
    auto child = spawn_in_job(spec);
    if (!child) {
      std::fprintf(stderr, "spawn: %s\n", child.error().c_str());
      return;
    }
    std::string got;
    char c;
    auto read_one = [&] {
      auto n = child->read_stdout(&c, 1);
      return n && *n == 1;
    };
    while (read_one() && c != '\n') got.push_back(c);
    line = std::to_string(child->pid()) + " " + got;
  });
  spawner.join();  // the spawning thread is gone before the program is killed
  std::remove(("/tmp/tarvo-job-probe-" + std::to_string(getpid())).c_str());
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  for (;;) pause();
}
