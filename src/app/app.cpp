/*
 * Starts the desktop application. It builds the generated context on a large-stack thread, then
 * claims the single instance, exiting at once when the claim is handed over to another instance.
 * It then creates the platform services and the window shell, and wires the shell's callbacks to
 * the Application and plugins through pointers that are filled in only after the shell exists. The
 * run loop creates the main window and runs setup. Afterwards output is flushed, a requested
 * relaunch is started, and the process ends with _Exit carrying the loop's code.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/plugins.h"
#include "lib/bridge.h"
#include "lib/pool.h"
#include "platform/factory.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tray/tray.h"

namespace tarvo {
namespace {

// Flushes stderr itself because _Exit skips stdio flushing and all destructors; the default code
// is 101.
[[noreturn]] void fatal(const std::string& message, int code = 101) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(code);
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
Context build_context_on_big_stack() {
  std::optional<Context> context;
  bool failed = false;
  // Errors are caught inside the lambda and turned into a flag so they do not escape the other
  // thread; both a thrown error and an empty context end in fatal.
  auto started = platform::run_with_stack(8u * 1024u * 1024u, [&] {
    try {
      context = build_context();
    } catch (...) {
      failed = true;
    }
  });
  if (!started) fatal("unable to create thread with 8MiB stack");
  if (failed || !context) fatal("the generated application context failed during creation", 101);
  return std::move(*context);
}

}  // namespace

void run() {
  // Plug-ins, in order: single instance, start with the session (launched
  // with "--autostart"), updater, process relaunch; then the setup step, the
  // window-event listener and the command handler.
  Context context = build_context_on_big_stack();

  auto claim = platform::claim_instance(context.identifier);
  if (claim.outcome == platform::ClaimOutcome::handed_over) std::_Exit(0);

  auto data_dir = platform::app_data_dir(context.identifier);
  auto exe = platform::current_exe();
  auto autostart = platform::make_autostart(context.identifier, context.product_name,
                                            exe ? *exe : std::filesystem::path(), {"--autostart"});
  auto secrets = platform::make_secret_store();
  auto trays = platform::make_tray_host(data_dir ? *data_dir / "tray" : std::filesystem::path());
  static BlockingPool pool;  // outlives every task; never torn down at exit

  // Set only once the Application and Plugins exist further down; the callbacks dereference them,
  // so the shell must not call them before that point.
  Application* app_ptr = nullptr;
  std::unique_ptr<Plugins> plugins;
  bool relaunch = false;

  platform::ShellCallbacks callbacks;
  callbacks.invoke = [&](const std::string& label, const std::string& name, const json& args, Resolver resolver) {
    // Names with the "plugin:" prefix go to the plug-ins; every other name goes to the bridge,
    // which is rejected when no command matches.
    if (name.rfind("plugin:", 0) == 0) {
      plugins->invoke(label, name, args, resolver);
      return;
    }
    if (!bridge::invoke(*app_ptr, bridge::commands(), name, args, resolver))
      resolver.reject("Command " + name + " not found");
  };
  callbacks.window_event = [&](const std::string& label, bool close_requested) {
    return on_main_window_event(*app_ptr, label,
                                close_requested ? WindowEvent::close_requested : WindowEvent::destroyed);
  };
  callbacks.exit_event = [&] { on_exit_event(*app_ptr); };

  auto made =
      platform::make_window_shell({context.assets, context.default_window_icon},
                                  data_dir ? *data_dir / "webview" : std::filesystem::path(), std::move(callbacks));
  if (!made) fatal("error while running Tarvo Desktop: " + made.error());
  platform::WindowShell& window_shell = **made;
  platform::Shell& shell = window_shell.shell();
  if (auto ok = window_shell.init(); !ok) fatal("error while running Tarvo Desktop: " + ok.error());

  Services services;
  services.secrets = secrets.get();
  services.trays = trays.get();
  services.autostart = autostart.get();
  if (data_dir) services.app_data_dir = *data_dir;
  Application app(context, shell, services, pool);
  app_ptr = &app;
  // Relaunch is only flagged here and the loop asked to exit with 0; the new process starts after
  // the loop returns.
  plugins = std::make_unique<Plugins>(app, [&] {
    relaunch = true;
    shell.request_exit(0);
  });
  if (claim.guard) claim.guard->serve([&](const platform::HandOver& hand_over) { focus_main_window(app, hand_over); });

  int code = window_shell.run_loop([&] {
    if (auto created = shell.create_window(context.main_window); !created)
      fatal("error while running Tarvo Desktop: " + created.error());
    if (!data_dir) fatal(data_dir.error());
    if (auto ok = setup_app(app); !ok) fatal(ok.error());
  });

  std::fflush(stdout);
  std::fflush(stderr);
  if (relaunch && exe) {
    // Released before relaunching so that the new process does not find this instance still
    // holding the claim.
    claim.guard.reset();
    platform::relaunch(*exe, {});
  }
  // _Exit runs no destructors, which is why the flushes come first and the static pool is never
  // torn down.
  std::_Exit(code);
}

}  // namespace tarvo
