// A test application with a fake gym server package: host commands through
// the bridge, the "host-status" events they send, and the PHP processes that
// belong to this test (found by the database path in their environment).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/fake_package.h"
#include "host/host.h"
#include "host/support.h"
#include "support/fakes.h"

namespace tarvo::testing {

struct HostHarness {
  TempDir dir;
  fs::path package = dir.path() / "package";
  fs::path app_data = dir.path() / "appdata";
  fs::path data = app_data / "server";
  std::unique_ptr<TestApp> test;

  explicit HostHarness(bool with_package = true) {
    if (with_package) make_fake_package(package);
    set_env("TARVO_SERVER_BUNDLE", package.string().c_str());
    set_env("TARVO_NO_TUNNEL", nullptr);
    Services services;
    services.app_data_dir = app_data;
    test = std::make_unique<TestApp>(services);
    test->app->manage(std::make_unique<Host>());
  }
  ~HostHarness() {
    test.reset();  // stops the role and waits for its start threads
    set_env("TARVO_SERVER_BUNDLE", nullptr);
    set_env("TARVO_NO_TUNNEL", nullptr);
  }

  Host& host() { return test->app->state<Host>(); }

  json call(const std::string& name, const json& args = json::object()) {
    auto answer = test->call(name, args);
    if (!answer || !answer->ok) return json{{"failed", answer ? answer->value : json("not handled")}};
    return answer->value;
  }

  // Polls host_status until `done` holds for it (or 20 s pass) and answers
  // the last status.
  json wait_status(const std::function<bool(const json&)>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    json status;
    wait_until(limit, [&] {
      status = call("host_status");
      return done(status);
    });
    return status;
  }
  json wait_settled() {
    return wait_status([](const json& s) { return s["phase"] != "preparing" && s["phase"] != "starting"; });
  }

  std::vector<json> events() {
    std::lock_guard lock(test->shell.mutex);
    std::vector<json> out;
    for (const auto& e : test->shell.events) {
      EXPECT_EQ(e.target, "*") << "host-status goes to every window";
      if (e.event == "host-status") out.push_back(e.payload);
    }
    return out;
  }
  void clear_events() {
    std::lock_guard lock(test->shell.mutex);
    test->shell.events.clear();
  }

  std::vector<pid_t> php_processes() { return processes_with_env("DB_DATABASE=" + (data / "tarvo.sqlite").string()); }

  // The PHP workers only, without the supervisor's queue worker and
  // scheduler runs (which php_processes also finds).
  std::vector<pid_t> php_workers() { return php_workers_among(php_processes()); }

  std::string artisan_log() { return read_text(data / "artisan.log"); }
  // The artisan log without the supervisor's queue worker and scheduler runs.
  std::string start_log() {
    std::istringstream in(artisan_log());
    std::string out, line;
    while (std::getline(in, line))
      if (line.rfind("schedule:run", 0) != 0 && line.rfind("queue:work", 0) != 0) out += line + "\n";
    return out;
  }
};

}  // namespace tarvo::testing
