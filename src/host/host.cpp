/*
 * Runs the host commands against a Host whose status, generation and running processes are guarded
 * by its mutex. Each start or stop calls reset_host, which bumps the generation, so an earlier
 * start can tell it is out of date through host_generation_current or host_set_error. start_host
 * sets the status to preparing and emits it, then runs host_start_task on a detached thread
 * counted by start_thread_began and start_thread_ended. The destructor waits for that count to
 * reach zero. Stopping a RunningHost sets its stop flag, unblocks the gateway, stops the worker
 * pool and joins its threads.
 */
#include "host/host.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "host/gateway.h"
#include "host/start.h"
#include "host/tunnel.h"

namespace tarvo {

const char* phase_name(HostPhase phase) {
  switch (phase) {
    case HostPhase::off: return "off";
    case HostPhase::preparing: return "preparing";
    case HostPhase::starting: return "starting";
    case HostPhase::online: return "online";
    case HostPhase::error: return "error";
  }
  // Reached only for a value outside the listed phases, which falls back to "off".
  return "off";
}

bool phase_busy(HostPhase phase) {
  return phase == HostPhase::preparing || phase == HostPhase::starting || phase == HostPhase::online;
}

json to_json(const HostStatus& s) {
  // An absent optional becomes JSON null, so every key is always present.
  auto opt = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  json out = json::object();
  out["phase"] = phase_name(s.phase);
  out["serving"] = s.serving;
  out["localUrl"] = opt(s.local_url);
  out["publicUrl"] = opt(s.public_url);
  out["mode"] = opt(s.mode);
  out["error"] = opt(s.error);
  out["detail"] = opt(s.detail);
  return out;
}

// ---- Host ----

Host::~Host() {
  {
    std::lock_guard lock(mutex);
    reset_host(*this);
  }
  // This waits after the mutex is released, so a start thread can still finish calls that take
  // host.mutex, as host_set_error and host_generation_current do.
  wait_for_start_threads();
}

void Host::start_thread_began() {
  std::lock_guard lock(starts_mutex_);
  ++live_starts_;
}

void Host::start_thread_ended() {
  std::lock_guard lock(starts_mutex_);
  --live_starts_;
  starts_cv_.notify_all();
}

void Host::wait_for_start_threads() {
  std::unique_lock lock(starts_mutex_);
  starts_cv_.wait(lock, [&] { return live_starts_ == 0; });
}

// ---- operations ----

void stop_host_processes(RunningHost& running) {
  // The stop flag is set first so that anything watching it ends before its thread is joined.
  running.stop->store(true);
  std::shared_ptr<GatewayServer> server;
  {
    std::lock_guard lock(running.server_mutex);
    // The server is moved out under the lock, so only one caller unblocks it. Dropping this
    // reference closes the socket once no other holder remains.
    server = std::move(running.server_slot);
  }
  if (server) server->unblock();
  server.reset();
  if (running.pool) running.pool->stop_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(running.threads_mutex);
    // The threads are swapped out so the joins run without threads_mutex held. A second call finds
    // an empty list.
    threads.swap(running.threads);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void reset_host(Host& host) {
  // Every start thread still holding the old generation is now out of date.
  ++host.generation;
  if (host.running) {
    std::shared_ptr<RunningHost> running = std::move(host.running);
    stop_host_processes(*running);
  }
  if (host.tunnel) {
    (void)host.tunnel->kill();
    host.tunnel->wait();
    host.tunnel.reset();
  }
  host.status = HostStatus{};
}

void emit_host_status(platform::Shell& shell, const HostStatus& status) { shell.emit("host-status", to_json(status)); }

void status_set_error(HostStatus& status, std::string code, std::optional<std::string> detail) {
  status.phase = HostPhase::error;
  status.error = std::move(code);
  status.detail = std::move(detail);
}

void host_set_error(Host& host, platform::Shell& shell, std::uint64_t generation, std::string code,
                    std::optional<std::string> detail) {
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    // An out-of-date start must not overwrite the status of a later stop or start.
    if (host.generation != generation) return;
    if (host.running) {
      std::shared_ptr<RunningHost> running = std::move(host.running);
      stop_host_processes(*running);
    }
    host.status = HostStatus{};
    status_set_error(host.status, std::move(code), std::move(detail));
    copy = host.status;
  }
  emit_host_status(shell, copy);
}

bool host_generation_current(Host& host, std::uint64_t generation) {
  std::lock_guard lock(host.mutex);
  return host.generation == generation;
}

void stop_host_on_exit(Host& host) {
  std::lock_guard lock(host.mutex);
  reset_host(host);
}

// ---- commands ----

namespace {

// TARVO_NO_TUNNEL exactly "1" keeps the tunnel off.
bool tunnel_disabled() {
  const char* v = std::getenv("TARVO_NO_TUNNEL");
  return v && std::strcmp(v, "1") == 0;
}

json start_host(Application& app, Host& host, std::optional<NamedTunnel> named, bool share) {
  std::unique_lock lock(host.mutex);
  // A start while preparing, starting or online returns the current status and does not restart.
  if (phase_busy(host.status.phase)) return to_json(host.status);
  reset_host(host);
  const std::uint64_t generation = host.generation;
  host.status.phase = HostPhase::preparing;
  const HostStatus copy = host.status;
  const StartOptions options = host.options;
  // The lock is released before emitting and spawning, so listeners and the start thread can take
  // host.mutex.
  lock.unlock();
  platform::Shell& shell = app.shell();
  emit_host_status(shell, copy);

  TunnelRequest tunnel;
  if (share && !tunnel_disabled()) {
    tunnel.kind = named ? TunnelKind::named : TunnelKind::quick;
    tunnel.named = std::move(named);
  }
  HostContext context = host_context(app);
  // The thread is counted before it is spawned so the destructor's wait covers it. If the spawn
  // throws, the catch undoes the count.
  host.start_thread_began();
  try {
    std::thread([&host, &shell, context = std::move(context), tunnel = std::move(tunnel), generation, options] {
      host_start_task(host, shell, context, tunnel, generation, options);
      host.start_thread_ended();
    }).detach();
  } catch (const std::system_error& e) {
    host.start_thread_ended();
    host_set_error(host, shell, generation, "server_failed", std::string("failed to spawn thread: ") + e.what());
  }
  return to_json(copy);
}

}  // namespace

bridge::CommandResult host_start(bridge::Args& args) {
  Host& host = args.host();
  TRY(tunnel, args.optional_record<NamedTunnel>("tunnel", parse_named_tunnel));
  TRY(share, args.optional_bool("share"));
  // share defaults to true. With TARVO_NO_TUNNEL set to "1", the default TunnelRequest is used.
  return start_host(args.app(), host, std::move(tunnel), share.value_or(true));
}

bridge::CommandResult host_stop(bridge::Args& args) {
  Host& host = args.host();
  HostStatus copy;
  {
    std::lock_guard lock(host.mutex);
    reset_host(host);
    copy = host.status;
  }
  emit_host_status(args.app().shell(), copy);
  return to_json(copy);
}

bridge::CommandResult host_status(bridge::Args& args) {
  Host& host = args.host();
  std::lock_guard lock(host.mutex);
  return to_json(host.status);
}

bridge::CommandResult host_available(bridge::Args& args) {
  return json(locate_server_bundle(host_context(args.app())).has_value());
}

}  // namespace tarvo
