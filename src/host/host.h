// The gym server role's shared state behind one lock, its status record and
// the four host commands. This PC serves the gym while `status.serving` is
// true; the close-to-tray rule reads it.
//
// Every start gets the generation of the reset that began it; each write a
// start makes to this state first compares that generation with the current
// one under the lock and does nothing when they differ, so the late reports
// of a stopped or replaced start are harmless.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/bundle.h"
#include "host/start_options.h"
#include "host/worker_pool.h"
#include "lib/bridge.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "util/json.h"

namespace tarvo {

enum class HostPhase : std::uint8_t { off = 0, preparing = 1, starting = 2, online = 3, error = 4 };

const char* phase_name(HostPhase phase);
// "preparing", "starting" and "online".
bool phase_busy(HostPhase phase);

struct HostStatus {
  HostPhase phase = HostPhase::off;
  bool serving = false;
  std::optional<std::string> local_url;
  std::optional<std::string> public_url;
  std::optional<std::string> mode;  // "quick" or "named"
  std::optional<std::string> error;
  std::optional<std::string> detail;
};

// {phase, serving, localUrl, publicUrl, mode, error, detail}, in that order.
json to_json(const HostStatus& status);

class GatewayServer;

// The running local server, shared by the start thread, the gateway and the
// supervisor. Lock order inside: `server_mutex`, then the pool's
// `workers_mutex`, then `threads_mutex`, each released before the next.
struct RunningHost {
  ServerPaths paths;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<WorkerPool> pool;
  std::mutex server_mutex;
  std::shared_ptr<GatewayServer> server_slot;
  std::mutex threads_mutex;
  std::vector<std::thread> threads;  // the gateway accept thread and the supervisor
};

struct Host {
  std::mutex mutex;
  HostStatus status;
  std::optional<platform::Child> tunnel;  // the tunnel client
  std::shared_ptr<RunningHost> running;
  std::uint64_t generation = 0;
  StartOptions options;  // timings of the start and the gateway

  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Stops the role and waits for the start threads still running.
  ~Host();

  bool serving() {
    std::lock_guard lock(mutex);
    return status.serving;
  }

  // Start threads still running (each holds a reference to this state).
  void start_thread_began();
  void start_thread_ended();
  void wait_for_start_threads();

 private:
  std::mutex starts_mutex_;
  std::condition_variable starts_cv_;
  int live_starts_ = 0;
};

// The reset step (caller holds the lock): a new generation, the running
// server and the tunnel client stopped and waited for, the status cleared to
// "off". No event.
void reset_host(Host& host);

// Stops a running server: the stop flag, the gateway unblocked, the workers
// terminated and waited for, the gateway and supervisor threads joined.
// Requests already being served keep their own threads.
void stop_host_processes(RunningHost& running);

// Sends "host-status" with the status to every window.
void emit_host_status(platform::Shell& shell, const HostStatus& status);

// Sets phase "error" with the code and detail, other fields untouched.
void status_set_error(HostStatus& status, std::string code, std::optional<std::string> detail);

// For a current generation: stops and drops the running server, clears the
// status, sets the error, emits "host-status". A stale generation changes
// nothing.
void host_set_error(Host& host, platform::Shell& shell, std::uint64_t generation, std::string code,
                    std::optional<std::string> detail);

// Whether `generation` is still the current one.
bool host_generation_current(Host& host, std::uint64_t generation);

// The stop on the shell's exit event: reset under the lock, no event.
void stop_host_on_exit(Host& host);

bridge::CommandResult host_start(bridge::Args& args);
bridge::CommandResult host_stop(bridge::Args& args);
bridge::CommandResult host_status(bridge::Args& args);
bridge::CommandResult host_available(bridge::Args& args);

}  // namespace tarvo
