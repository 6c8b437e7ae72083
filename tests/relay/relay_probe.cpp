// A stand-in for the program in the restart tests: runs the real setup step
// over the given application data folder, optionally starts the relay on a
// port of the system's choice, prints "port {n}" and waits to be killed.
//
// Usage: relay_probe <app data dir> <upstream | -> <retry pause ms>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "relay/relay.h"
#include "support/fakes.h"

using namespace tarvo;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  Services services;
  services.app_data_dir = argv[1];
  testing::TestApp t(services);
  RelaySettings settings;
  settings.retry_pause = std::chrono::milliseconds(std::atoi(argv[3]));
  t.app->manage(std::make_unique<RelaySettings>(settings));
  if (!setup_app(*t.app).ok()) return 3;
  std::string upstream = argv[2];
  unsigned port = 0;
  if (upstream != "-") {
    auto started = relay::start(t.app->state<RelayState>(), 0, upstream);
    if (!started.ok()) return 4;
    port = *relay::bound_port(t.app->state<RelayState>());
  }
  std::printf("port %u\n", port);
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
