// Test doubles for the shell and the platform services, plus a small harness
// that runs bridge calls and waits for their answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/application.h"
#include "lib/bridge.h"
#include "lib/context.h"
#include "lib/pool.h"
#include "platform/secret_store.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace tarvo::testing {

// One event recorded by FakeShell, as the target, the event name and the payload it was sent with.
struct SentEvent {
  std::string target;  // "*" for every window
  std::string event;
  json payload;
};

// Records what the application asks of the shell instead of acting on it. The window set starts
// with "main" only. Only emit, emit_to and post lock the mutex; the other members read and write
// their fields without it.
class FakeShell : public platform::Shell {
 public:
  std::set<std::string> windows{"main"};
  // Each accepted window request in arrival order, paired with its label; a request for a label
  // missing from windows is refused with "window not found" and is not recorded.
  std::vector<std::pair<std::string, platform::WindowRequest>> requests;
  std::vector<SentEvent> events;
  std::vector<platform::WindowOptions> created;
  std::optional<int> exit_code;
  // Tasks passed to post are kept here and never run by the fake.
  std::vector<std::function<void()>> posted;
  std::mutex mutex;

  bool has_window(std::string_view label) override { return windows.count(std::string(label)) != 0; }
  std::vector<std::string> window_labels() override { return {windows.begin(), windows.end()}; }
  // Appends the options to created even for a label already present; the set then stays the same,
  // so a duplicate label adds to created but not to windows.
  Result<void> create_window(const platform::WindowOptions& o) override {
    created.push_back(o);
    windows.insert(o.label);
    return {};
  }
  Result<void> window_request(std::string_view label, platform::WindowRequest r) override {
    if (!has_window(label)) return err("window not found");
    requests.emplace_back(std::string(label), r);
    return {};
  }
  // Every query answers null, and the monitor calls report no monitor at all.
  Result<json> window_query(std::string_view, std::string_view) override { return json(nullptr); }
  Result<void> set_fullscreen(std::string_view, bool) override { return {}; }
  std::vector<platform::Monitor> monitors() override { return {}; }
  std::optional<platform::Monitor> primary_monitor() override { return std::nullopt; }
  std::optional<platform::Monitor> window_monitor(std::string_view) override { return std::nullopt; }
  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back({"*", std::string(event), payload});
  }
  void emit_to(std::string_view label, std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back({std::string(label), std::string(event), payload});
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(task));
  }
  // Only the last requested code is kept; no window is closed or removed.
  void request_exit(int code) override { exit_code = code; }
};

class FakeTray : public platform::Tray {
 public:
  explicit FakeTray(platform::TrayOptions o) : options(std::move(o)) {}
  const std::string& id() const override { return options.id; }
  Result<void> set_menu(const std::vector<platform::TrayMenuItem>& menu) override {
    options.menu = menu;
    return {};
  }
  Result<void> set_tooltip(const std::string& tooltip) override {
    options.tooltip = tooltip;
    return {};
  }
  platform::TrayOptions options;
};

// Owns every tray it creates. The Tray pointers it hands out stay valid as the vector grows,
// because unique_ptr elements move while the trays themselves do not.
class FakeTrayHost : public platform::TrayHost {
 public:
  std::vector<std::unique_ptr<FakeTray>> trays;
  // When set, create refuses with "no tray" and adds nothing to trays.
  bool fail = false;
  Result<platform::Tray*> create(platform::TrayOptions options) override {
    if (fail) return err("no tray");
    trays.push_back(std::make_unique<FakeTray>(std::move(options)));
    return static_cast<platform::Tray*>(trays.back().get());
  }
  // Returns the first tray whose id matches, or nullptr. create does not check ids, so a second
  // tray with the same id is never found.
  platform::Tray* find(const std::string& id) override {
    for (auto& t : trays)
      if (t->id() == id) return t.get();
    return nullptr;
  }
};

class MemorySecretStore : public platform::SecretStore {
 public:
  // Keyed by SecretEntry::target alone; no other field of the entry is used here.
  std::map<std::string, std::string> entries;  // by target
  // While set, get, set and remove return this error and leave entries untouched.
  std::optional<std::string> failure;          // every call fails with this text
  Result<std::optional<std::string>> get(const platform::SecretEntry& e) override {
    if (failure) return err(*failure);
    auto it = entries.find(e.target);
    // A missing target is a success holding an empty optional, not an error.
    if (it == entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  Result<void> set(const platform::SecretEntry& e, const std::string& s) override {
    if (failure) return err(*failure);
    entries[e.target] = s;
    return {};
  }
  Result<void> remove(const platform::SecretEntry& e) override {
    if (failure) return err(*failure);
    entries.erase(e.target);
    return {};
  }
};

// What the resolver was called with: the success flag and the value, or the error text when ok is
// false.
struct Answer {
  bool ok = false;
  json value;
};

// An application over fakes (or over the services a test passes in).
struct TestApp {
  // Members are built in declaration order, so context, shell, trays, secrets and pool exist
  // before app is built from them. app is destroyed first.
  Context context = make_context();
  FakeShell shell;
  FakeTrayHost trays;
  MemorySecretStore secrets;
  BlockingPool pool{std::chrono::milliseconds(200)};
  std::unique_ptr<Application> app;

  // Any service the caller leaves null falls back to this object's own fake; any other Services
  // fields pass through unchanged.
  explicit TestApp(Services services = {}) {
    if (!services.secrets) services.secrets = &secrets;
    if (!services.trays) services.trays = &trays;
    app = std::make_unique<Application>(context, shell, std::move(services), pool);
  }

  static Context make_context() {
    Context c;
    c.identifier = "app.tarvo.desk.test";
    c.product_name = "Tarvo";
    c.version = "1.11.2";
    c.main_window.label = "main";
    // One capability that grants "window:set_focus" and "process:restart" to "main" and to windows
    // matching "entrance-*" or "live-*".
    c.capabilities = {Capability{{"main", "entrance-*", "live-*"}, {"window:set_focus", "process:restart"}}};
    return c;
  }

  // Runs one call and waits (up to 10 s) for its answer. nullopt: the bridge
  // did not handle the name.
  std::optional<Answer> call(std::string_view name, const json& args,
                             std::span<const bridge::Command> table = bridge::commands()) {
    // The promise is shared with the resolver's callback, so it stays alive if the answer arrives
    // after call has returned on a timeout.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Resolver resolver(std::string(name), [promise](bool ok, json value) {
      promise->set_value({ok, std::move(value)});
    });
    // invoke returns false when the name is not in the table; no resolver answer is then awaited.
    if (!bridge::invoke(*app, table, name, args, resolver)) return std::nullopt;
    // A timeout looks like a refusal: ok is false and the value is the string "timed out".
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return Answer{false, "timed out"};
    return future.get();
  }
};

}  // namespace tarvo::testing
