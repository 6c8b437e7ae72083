// A program with its relay: the setup step run over a temporary application
// data folder, with the relay's time bounds shortened where a test says so.
#pragma once

#include <memory>

#include "app/app.h"
#include "relay/relay.h"
#include "relay/store.h"
#include "relay/support.h"
#include "support/fakes.h"

namespace tarvo::testing {

inline RelaySettings fast_relay() {
  RelaySettings s;
  s.retry_pause = std::chrono::milliseconds(100);
  s.outage_window = std::chrono::milliseconds(0);
  return s;
}

struct RelayRun {
  std::unique_ptr<TestApp> t;

  explicit RelayRun(const std::filesystem::path& data, RelaySettings settings = fast_relay()) {
    Services services;
    services.app_data_dir = data;
    t = std::make_unique<TestApp>(services);
    t->app->manage(std::make_unique<RelaySettings>(settings));
    if (!setup_app(*t->app).ok()) throw std::runtime_error("setup failed");
  }

  RelayState& state() { return t->app->state<RelayState>(); }
  relay::Shared& shared() { return state().shared(); }
  std::filesystem::path folder() const { return t->app->services().app_data_dir / "fingerprint"; }

  Answer call(std::string_view name, const json& args = json::object()) { return *t->call(name, args); }
  // relay_start through the bridge; the port the listener really has.
  std::uint16_t start(const std::string& upstream, std::uint16_t port = 0) {
    auto a = call("relay_start", {{"port", port}, {"upstream", upstream}});
    if (!a.ok) throw std::runtime_error(a.value.dump());
    return *relay::bound_port(state());
  }
  json status() { return call("relay_status").value; }
  std::size_t waiting() { return status()["waiting"].get<std::size_t>(); }
  // The uploads waiting, oldest first, as stored on disk.
  std::vector<Upload> queued() {
    std::deque<std::uint64_t> sequences;
    {
      std::lock_guard lock(shared().queue_mutex);
      sequences = shared().queue;
    }
    relay::UploadStore store(shared().queue_dir());
    std::vector<Upload> out;
    for (auto sequence : sequences)
      if (auto u = store.get(sequence)) out.push_back(std::move(*u));
    return out;
  }
  // Upload files in the queue folder.
  std::size_t files_queued() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(shared().queue_dir()))
      if (e.path().extension() == ".up") ++n;
    return n;
  }

  std::vector<SentEvent> events(const std::string& name) {
    std::lock_guard lock(t->shell.mutex);
    std::vector<SentEvent> out;
    for (auto& e : t->shell.events)
      if (e.event == name) out.push_back(e);
    return out;
  }
};

}  // namespace tarvo::testing
