// The running application as commands and callbacks see it: the context, the
// shell, the platform services, the blocking pool and the managed states.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "lib/context.h"
#include "platform/shell.h"

namespace tarvo {

class BlockingPool;
namespace platform {
class SecretStore;
class TrayHost;
class Autostart;
}  // namespace platform

// Platform services other than the shell, owned by whoever starts the app.
struct Services {
  platform::SecretStore* secrets = nullptr;
  platform::TrayHost* trays = nullptr;
  platform::Autostart* autostart = nullptr;
  // The per-user application data folder.
  std::filesystem::path app_data_dir;
};

class Application {
 public:
  Application(const Context& context, platform::Shell& shell, Services services, BlockingPool& pool)
      : context_(context), shell_(shell), services_(std::move(services)), pool_(pool) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const Context& context() const { return context_; }
  platform::Shell& shell() { return shell_; }
  Services& services() { return services_; }
  BlockingPool& pool() { return pool_; }

  // Hands a state over for the rest of the run (setup step only).
  template <class S>
  S& manage(std::unique_ptr<S> state) {
    std::lock_guard lock(mutex_);
    auto& slot = states_[std::type_index(typeid(S))];
    slot = std::shared_ptr<void>(std::move(state));
    return *static_cast<S*>(slot.get());
  }

  // A state that was never handed over is a programming error: the program
  // ends with a message naming the type.
  template <class S>
  S& state() {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(S)));
    if (it == states_.end()) {
      std::fprintf(stderr, "state not managed for type %s; call manage() in the setup step\n", typeid(S).name());
      std::abort();
    }
    return *static_cast<S*>(it->second.get());
  }

  template <class S>
  bool has_state() {
    std::lock_guard lock(mutex_);
    return states_.count(std::type_index(typeid(S))) != 0;
  }

 private:
  const Context& context_;
  platform::Shell& shell_;
  Services services_;
  BlockingPool& pool_;
  std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tarvo
