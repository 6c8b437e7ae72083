/*
 * Answers the shell's plug-in calls, named "plugin:<plugin>|<command>", for one window at a time.
 * `invoke` splits the name, checks the context's grants for that window, then tries the app,
 * event, autostart, process, updater and window groups in turn, and rejects any name none of them
 * answers. The updater group shares `State` with jobs on the blocking pool: "check" stores an
 * update under a new resource id, "download" stores its package under the same id, and "install"
 * uses both, so the page must call them in that order unless it uses "download_and_install".
 * `state_` is a shared pointer, so queued jobs keep it alive after `Plugins` is gone.
 */
#include "app/plugins.h"

#include <map>
#include <mutex>

#include "lib/pool.h"
#include "lib/updater.h"
#include "platform/autostart.h"

namespace tarvo {

using platform::WindowRequest;

// Updates found by check, kept until installed, by resource id.
struct Plugins::State {
  // Guards all three fields below, since several pool jobs may read and write them at once.
  std::mutex mutex;
  // Starts at 1 so that rid 0, which `invoke` uses when the page gives no positive "rid", never
  // matches a stored update.
  std::uint64_t next_rid = 1;
  std::map<std::uint64_t, updater::Update> updates;
  // Written only by "download"; read by "install" and erased with the update once an install
  // succeeds.
  std::map<std::uint64_t, std::string> packages;  // downloaded and verified
};

Plugins::Plugins(Application& app, std::function<void()> relaunch)
    : app_(app), relaunch_(std::move(relaunch)), state_(std::make_shared<State>()) {}
Plugins::~Plugins() = default;

namespace {

json monitor_json(const platform::Monitor& m) {
  return json{{"name", m.name},
              {"position", {{"x", m.x}, {"y", m.y}}},
              {"size", {{"width", m.width}, {"height", m.height}}},
              {"scaleFactor", m.scale_factor}};
}

// Gives the fallback when `args` is not an object, lacks the key, or holds a non-string there;
// {"label": 5} yields the fallback.
std::string string_arg(const json& args, const char* key, std::string fallback = {}) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

// Numbers are read as double and truncated, so a width of 800.9 becomes 800.
int int_arg(const json& options, const char* key, int fallback) {
  auto it = options.find(key);
  return (it != options.end() && it->is_number()) ? static_cast<int>(it->get<double>()) : fallback;
}

// The options may come bare or nested under "options". A label is required. Both x and y must be
// numbers to place the window, which also turns centering off; "center" is read afterwards, so
// {"x":10,"y":20,"center":true} still centers. Without them the size defaults to 800 by 600 with
// no minimum.
Result<platform::WindowOptions> window_options(const json& args) {
  const json* o = &args;
  if (args.is_object() && args.contains("options") && args["options"].is_object()) o = &args["options"];
  if (!o->is_object()) return err("invalid window options");
  platform::WindowOptions w;
  w.label = string_arg(*o, "label");
  if (w.label.empty()) return err("a window needs a label");
  w.url = string_arg(*o, "url", "index.html");
  w.title = string_arg(*o, "title", "Tarvo");
  w.width = int_arg(*o, "width", 800);
  w.height = int_arg(*o, "height", 600);
  w.min_width = int_arg(*o, "minWidth", 0);
  w.min_height = int_arg(*o, "minHeight", 0);
  if (o->contains("x") && o->contains("y") && (*o)["x"].is_number() && (*o)["y"].is_number()) {
    w.x = int_arg(*o, "x", 0);
    w.y = int_arg(*o, "y", 0);
    w.center = false;
  }
  if (auto it = o->find("center"); it != o->end() && it->is_boolean()) w.center = it->get<bool>();
  if (auto it = o->find("fullscreen"); it != o->end() && it->is_boolean()) w.fullscreen = it->get<bool>();
  if (auto it = o->find("focus"); it != o->end() && it->is_boolean()) w.focus = it->get<bool>();
  if (auto it = o->find("visible"); it != o->end() && it->is_boolean()) w.visible = it->get<bool>();
  return w;
}

// A missing date or release note is sent as null.
json update_json(std::uint64_t rid, const updater::Update& u) {
  return json{{"rid", rid},
              {"currentVersion", u.current_version},
              {"version", u.version},
              {"date", u.date ? json(*u.date) : json(nullptr)},
              {"body", u.notes ? json(*u.notes) : json(nullptr)}};
}

void answer(Resolver& resolver, Result<json> result) {
  if (result) resolver.resolve(std::move(result).value());
  else resolver.reject(result.error());
}

// Success becomes a null answer, so commands with nothing to report resolve with null.
Result<json> done(Result<void> r) {
  if (!r) return std::move(r).take_error();
  return json(nullptr);
}

}  // namespace

void Plugins::invoke(std::string_view label, std::string_view name, const json& args, Resolver& resolver) {
  const std::string full(name);
  auto bar = name.find('|');
  // "plugin:" holds no '|', so when the prefix matches, `bar` is at least 7 and the substr below
  // cannot underflow.
  if (name.substr(0, 7) != "plugin:" || bar == std::string_view::npos) {
    resolver.reject("Command " + full + " not found");
    return;
  }
  // For "plugin:window|close": plugin is "window", command is "close".
  std::string_view plugin = name.substr(7, bar - 7), command = name.substr(bar + 1);
  // Checked before any group, so a refused call does nothing at all.
  if (!app_.context().allows(label, plugin, command)) {
    resolver.reject("Command " + full + " not allowed by ACL");
    return;
  }

  auto& shell = app_.shell();
  // Window commands act on the "label" in the arguments, or on the calling window when it is
  // absent.
  const std::string target = string_arg(args, "label", std::string(label));
  auto is = [&](std::string_view p, std::string_view c) { return plugin == p && command == c; };

  // app
  if (is("app", "version")) return answer(resolver, json(app_.context().version));
  if (is("app", "identifier")) return answer(resolver, json(app_.context().identifier));
  if (is("app", "shell_version")) return answer(resolver, json(app_.context().version));
  if (is("app", "bundle_type")) return answer(resolver, json(nullptr));
  if (is("app", "supports_multiple_windows")) return answer(resolver, json(true));

  // event: listeners live in the page; emit goes through the shell
  if (is("event", "listen") || is("event", "unlisten")) return answer(resolver, json(nullptr));
  if (is("event", "emit") || is("event", "emit_to")) {
    std::string event = string_arg(args, "event");
    if (event.empty()) return answer(resolver, err("an event needs a name"));
    json payload = args.is_object() && args.contains("payload") ? args["payload"] : json(nullptr);
    if (command == "emit") shell.emit(event, payload);
    else shell.emit_to(string_arg(args, "target"), event, payload);
    return answer(resolver, json(nullptr));
  }

  // autostart
  if (plugin == "autostart") {
    auto* autostart = app_.services().autostart;
    // The autostart service may be absent on this platform.
    if (!autostart) return answer(resolver, err("start with the session is not available"));
    if (command == "enable") return answer(resolver, done(autostart->enable()));
    if (command == "disable") return answer(resolver, done(autostart->disable()));
    // An autostart command other than these three falls through to the final "not found".
    if (command == "is_enabled") {
      auto on = autostart->is_enabled();
      return answer(resolver, on ? Result<json>(json(*on)) : Result<json>(std::move(on).take_error()));
    }
  }

  // process
  if (is("process", "restart")) {
    // Resolved first, so the page gets its answer before `relaunch_` ends the program.
    resolver.resolve(nullptr);
    relaunch_();
    return;
  }
  if (is("process", "exit")) {
    // Only an integer "code" counts; anything else exits with 0.
    int code =
        args.is_object() && args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
    resolver.resolve(nullptr);
    shell.request_exit(code);
    return;
  }

  // updater: network and disk work runs on the blocking pool
  if (plugin == "updater") {
    // Built on the calling thread and copied into the job, so the job reads no context.
    auto settings =
        updater::settings_for(app_.context().updater.endpoints, app_.context().updater.pubkey, app_.context().version);
    auto state = state_;
    std::uint64_t rid = 0;
    if (args.is_object() && args.contains("rid") && args["rid"].is_number_integer() &&
        args["rid"].get<std::int64_t>() > 0)
      rid = args["rid"].get<std::uint64_t>();
    std::string cmd(command);
    // The job owns the resolver from here on; the caller's resolver is moved-from once `invoke`
    // returns.
    auto pending = std::make_shared<Resolver>(std::move(resolver));
    app_.pool().spawn([state, settings, rid, cmd, pending](std::uint64_t) {
      Resolver& resolver = *pending;
      if (cmd == "check") {
        auto found = updater::check(settings);
        if (!found) return resolver.reject(found.error());
        if (!*found) return resolver.resolve(nullptr);
        // Locked only to store the result, not during the network check.
        std::lock_guard lock(state->mutex);
        auto id = state->next_rid++;
        // The page gets `id` back in "rid" and passes it to the later calls.
        state->updates[id] = **found;
        return resolver.resolve(update_json(id, **found));
      }
      std::optional<updater::Update> update;
      std::optional<std::string> package;
      {
        std::lock_guard lock(state->mutex);
        if (auto it = state->updates.find(rid); it != state->updates.end()) update = it->second;
        if (auto it = state->packages.find(rid); it != state->packages.end()) package = it->second;
      }
      if (!update) return resolver.reject("no update with resource id " + std::to_string(rid));
      if (cmd == "download" || cmd == "download_and_install") {
        // For "download_and_install" fresh bytes are fetched even if a package is already stored,
        // and they go straight to install without being stored.
        auto bytes = updater::download(settings, *update);
        if (!bytes) return resolver.reject(bytes.error());
        package = std::move(bytes).value();
        if (cmd == "download") {
          std::lock_guard lock(state->mutex);
          // Kept for a later "install" call with the same rid.
          state->packages[rid] = *package;
          return resolver.resolve(nullptr);
        }
      }
      // Reached by "install" and any other updater command name, which then use the stored
      // package.
      if (!package) return resolver.reject("the update has not been downloaded");
      auto installed = updater::install(settings, *package);
      if (!installed) return resolver.reject(installed.error());
      // After a successful install both entries go, so the rid is no longer valid.
      std::lock_guard lock(state->mutex);
      state->packages.erase(rid);
      state->updates.erase(rid);
      resolver.resolve(nullptr);
    });
    return;
  }

  // webview and window
  if (is("webview", "create_webview_window")) {
    auto options = window_options(args);
    if (!options) return answer(resolver, std::move(options).take_error());
    // Labels are unique; a second window with the same label is refused.
    if (shell.has_window(options->label))
      return answer(resolver, err("a window with the label `" + options->label + "` already exists"));
    return answer(resolver, done(shell.create_window(*options)));
  }
  if (is("webview", "get_all_webviews") || is("window", "get_all_windows"))
    return answer(resolver, json(shell.window_labels()));
  if (plugin == "window") {
    // The commands that map one-to-one onto a shell window request.
    static const std::map<std::string_view, WindowRequest> requests = {
        {"set_focus", WindowRequest::focus}, {"close", WindowRequest::close},
        {"destroy", WindowRequest::destroy}, {"show", WindowRequest::show},
        {"hide", WindowRequest::hide},       {"unminimize", WindowRequest::unminimize}};
    if (auto it = requests.find(command); it != requests.end())
      return answer(resolver, done(shell.window_request(target, it->second)));
    if (command == "set_fullscreen") {
      // A missing or non-boolean "value" counts as false.
      bool on = args.is_object() && args.contains("value") && args["value"].is_boolean() && args["value"].get<bool>();
      return answer(resolver, done(shell.set_fullscreen(target, on)));
    }
    if (command == "available_monitors") {
      json list = json::array();
      for (const auto& m : shell.monitors()) list.push_back(monitor_json(m));
      return answer(resolver, list);
    }
    if (command == "primary_monitor" || command == "current_monitor") {
      // "current_monitor" is the monitor of the target window; no monitor answers null.
      auto m = command == "primary_monitor" ? shell.primary_monitor() : shell.window_monitor(target);
      return answer(resolver, m ? monitor_json(*m) : json(nullptr));
    }
    // Any other window command is asked of the shell by name; a missing or null value falls
    // through to "not found".
    auto value = shell.window_query(target, command);
    if (value && !value->is_null()) return answer(resolver, std::move(value));
  }
  // Also reached by unknown autostart commands and by window queries with no value.
  resolver.reject("Command " + full + " not found");
}

}  // namespace tarvo
