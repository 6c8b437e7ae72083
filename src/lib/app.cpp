/*
 * Starts the desktop application and never returns. It builds the context on a large-stack thread,
 * then claims the single-instance slot and exits at once when the outcome is handed_over. Next it
 * creates the platform services, the shell, the Application and its plug-ins, which the shell
 * callbacks reach through references captured before they exist. Window creation, the data-folder
 * check and setup_app run inside the shell loop's start callback, and any failure there ends the
 * process through fatal. When the loop ends, the process either execs its own executable again
 * (relaunch) or exits with the loop's code.
 */
#include "lib/app.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "lib/bridge.h"
#include "lib/plugins.h"
#include "lib/pool.h"
#include "platform/linux/appindicator_tray.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/secret_service_store.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/paths.h"
#include "tray/tray.h"

namespace tarvo {
namespace {

// Ends through _exit, so no destructors, atexit handlers or stdio flushes run; stderr is flushed
// by hand first. The default exit code is 101.
[[noreturn]] void fatal(const std::string& message, int code = 101) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  _exit(code);
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
Context build_context_on_big_stack() {
  struct Job {
    std::optional<Context> context;
    bool failed = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // needs. Every exception from build_context is caught inside the thread and reported only
  // through failed.
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    try {
      j->context = build_context();
    } catch (...) {
      j->failed = true;
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  // job lives on this stack frame, so the thread must finish before job is read or goes out of
  // scope.
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) fatal("the generated application context failed during creation", 101);
  return std::move(*job.context);
}

}  // namespace

void run() {
  // Plug-ins, in order: single instance, start with the session (launched
  // with "--autostart"), updater, process relaunch; then the setup step, the
  // window-event listener and the command handler.
  Context context = build_context_on_big_stack();

  auto claim = platform::claim_single_instance(context.identifier);
  if (claim.outcome == platform::ClaimOutcome::handed_over) _exit(0);

  auto data_dir = platform::app_data_dir(context.identifier);
  auto exe = platform::current_exe();
  platform::XdgAutostart autostart(context.identifier, context.product_name,
                                   exe ? exe->string() : std::string(), {"--autostart"});
  platform::SecretServiceStore secrets;
  platform::AppIndicatorTrayHost trays(data_dir ? (*data_dir / "tray").string() : std::string("/tmp"));
  static BlockingPool pool;  // outlives every task; never torn down at exit

  Application* app_ptr = nullptr;
  std::unique_ptr<Plugins> plugins;
  bool relaunch = false;

  platform::ShellCallbacks callbacks;
  // app_ptr and plugins are still null here and the callbacks dereference them, so the shell must
  // not call them before both are set below. Names starting with "plugin:" go to the plug-ins.
  // Other names go to the bridge, and an unknown name is rejected with "Command NAME not found".
  callbacks.invoke = [&](const std::string& label, const std::string& name, const json& args, Resolver resolver) {
    if (name.rfind("plugin:", 0) == 0) {
      plugins->invoke(label, name, args, resolver);
      return;
    }
    if (!bridge::invoke_handler(*app_ptr, name, args, resolver)) resolver.reject("Command " + name + " not found");
  };
  callbacks.window_event = [&](const std::string& label, bool close_requested) {
    return on_main_window_event(*app_ptr, label,
                                close_requested ? WindowEvent::close_requested : WindowEvent::destroyed);
  };
  callbacks.exit_event = [&] { on_exit_event(*app_ptr); };

  platform::GtkShell shell(context, data_dir ? (*data_dir / "webview").string() : std::string(), callbacks);
  if (auto ok = shell.init(); !ok) fatal("error while running Tarvo Desktop: " + ok.error());

  Services services;
  services.secrets = &secrets;
  services.trays = &trays;
  services.autostart = &autostart;
  if (data_dir) services.app_data_dir = *data_dir;
  Application app(context, shell, services, pool);
  app_ptr = &app;
  // The relaunch hook only sets relaunch and asks the shell to leave its loop with code 0; the
  // exec itself happens after run_loop returns.
  plugins = std::make_unique<Plugins>(app, [&] {
    relaunch = true;
    shell.request_exit(0);
  });
  // Only when the claim produced a guard, a hand-over from a later launch focuses the main window.
  if (claim.guard)
    claim.guard->serve([&](const platform::HandOver& hand_over) { focus_main_window(app, hand_over); });

  // The start callback runs inside the loop. A missing data folder is fatal only here, after the
  // window exists, with the folder lookup's own error text.
  int code = shell.run_loop([&] {
    if (auto created = shell.create_window(context.main_window); !created)
      fatal("error while running Tarvo Desktop: " + created.error());
    if (!data_dir) fatal(data_dir.error());
    if (auto ok = setup_app(app); !ok) fatal(ok.error());
  });

  // _exit and execv both skip the usual flush of stdio buffers at exit, so output is flushed
  // explicitly.
  std::fflush(stdout);
  std::fflush(stderr);
  if (relaunch && exe) {
    // The guard is destroyed by hand because execv replaces the process without running
    // destructors.
    claim.guard.reset();
    char* argv[] = {const_cast<char*>(exe->c_str()), nullptr};
    // The new process gets only its own path as argv, so "--autostart" and any other arguments are
    // dropped. If execv fails, control falls through to _exit with the loop's code.
    execv(exe->c_str(), argv);
  }
  _exit(code);
}

}  // namespace tarvo
