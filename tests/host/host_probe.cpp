// A stand-in for the program in the package test: starts the gym server
// role through the bridge (the package from TARVO_SERVER_BUNDLE, the data
// under the folder given as argument), prints "ready" once it serves, then
// waits to be killed; a start that fails is printed and ends the probe.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/host.h"
#include "support/fakes.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tarvo::Services services;
  services.app_data_dir = argv[1];
  tarvo::testing::TestApp t(services);
  t.app->manage(std::make_unique<tarvo::Host>());
  t.call("host_start", {{"tunnel", nullptr}, {"share", false}});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = t.call("host_status", tarvo::json::object());
    if (status && status->ok && status->value["phase"] != "preparing") {
      const bool ready = status->value["serving"] == true;
      std::printf("%s\n", ready ? "ready" : status->value.dump().c_str());
      std::fflush(stdout);
      if (!ready) return 1;
      for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("timed out\n");
  return 1;
}
