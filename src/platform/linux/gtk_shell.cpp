/*
 * Hosts the program's web pages in GTK windows, one WebKit view per window, all sharing one web
 * context that serves pages from a registered custom scheme out of the asset bundle. Navigation is
 * kept to the embedded origin, and only camera capture is granted. Page commands arrive as script
 * messages with replies, are handed to callbacks.invoke, and are answered later through a
 * Resolver. Events go back to pages as evaluated JavaScript. Impl owns every window by label and
 * gives each one a serial, which deferred callbacks use to find it again. init() must run before
 * create_window, because it creates the web context; run_loop() then blocks in gtk_main until
 * begin_exit posts the quit.
 */
#include "platform/linux/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/linux/page_scripts.h"
#include "util/assets.h"

namespace tarvo::platform {

namespace {

// The scheme registered in init; on_scheme_request answers every request made to it.
constexpr const char* kScheme = "tarvo";
constexpr const char* kHandler = "tarvo";
// The script message handler is registered only in this world, where bridge_world_script is
// injected, so scripts in the page's own world cannot post to it directly.
constexpr const char* kBridgeWorld = "tarvo-bridge";
// Sent to a non-main window's page before the window is destroyed; see on_delete.
constexpr const char* kCloseRequested = "tarvo://close-requested";

// substr clamps to s's length, so a string shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The trailing '/' stops a URI that only begins with the origin's text, with more host characters
// after it, from counting as the origin.
std::string origin_prefix() { return std::string(GtkShell::kOrigin) + "/"; }

// Documents of the embedded origin, and the blank frames pages make.
bool navigation_allowed(std::string_view uri) {
  // Blob URLs count only when they were minted by the embedded origin, which shows as "blob:"
  // followed by the origin prefix.
  return starts_with(uri, origin_prefix()) || uri == "about:blank" || uri == "about:srcdoc" ||
         starts_with(uri, std::string("blob:") + origin_prefix());
}

// A capture request the program's pages may be granted: a camera, without
// the microphone or the screen.
bool camera_only(bool video, bool audio, bool display) { return video && !audio && !display; }

// A URL already under the origin is kept as it is. Otherwise leading slashes are stripped and the
// rest is appended, so "/index.html" and "index.html" both become the origin prefix followed by
// "index.html".
std::string page_url(std::string_view url) {
  if (starts_with(url, origin_prefix())) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return origin_prefix() + std::string(url);
}

// JSON-encoding a string yields a quoted, escaped literal that JavaScript also accepts, which
// dispatch uses to embed event names.
std::string js_string(std::string_view s) { return dump_json(json(std::string(s))); }

}  // namespace

struct GtkShell::Impl {
  // Holds references taken in on_script_message; each is released exactly once, either by deliver
  // or by release_pending.
  struct PendingCall {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
  };
  struct Window {
    // Taken from next_serial and never reused, so a deferred callback holding a serial finds
    // nothing once its window is gone, even if a new window takes the same label.
    std::uint64_t serial = 0;
    std::string label;
    GtkWidget* widget = nullptr;
    WebKitWebView* view = nullptr;
    // Calls still awaiting an answer, keyed by the per-window id from next_call.
    std::map<std::uint64_t, PendingCall> pending;
    std::uint64_t next_call = 1;
    bool closing = false;
    gint64 last_termination = 0;  // when the page's process last ended (monotonic µs)
    // A back-pointer, because the GLib signal handlers receive only the Window pointer as their
    // data.
    Impl* impl = nullptr;
  };

  const ShellResources resources;
  std::string data_dir;
  ShellCallbacks callbacks;
  WebKitWebContext* web_context = nullptr;
  // std::less<> allows lookup by string_view in by_label. unique_ptr keeps each Window at a fixed
  // address, which matters because signal handlers hold raw Window pointers.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::uint64_t next_serial = 1;
  bool exiting = false;
  int exit_code = 0;

  Impl(ShellResources r, std::string dir, ShellCallbacks cb)
      : resources(std::move(r)), data_dir(std::move(dir)), callbacks(std::move(cb)) {}

  // A linear scan, because the map is keyed by label.
  Window* by_serial(std::uint64_t serial) {
    for (auto& [label, w] : windows)
      if (w->serial == serial) return w.get();
    return nullptr;
  }
  Window* by_label(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  // The task is copied to the heap and run once from an idle source on the default main context.
  // The destroy notify deletes it after it runs, or if the source is removed unrun.
  // g_idle_add_full may be called from any thread.
  static void post_task(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  // ---- the embedded origin ----

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    // data is the Impl pointer registered in init.
    auto* self = static_cast<Impl*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // Only URIs under the origin are resolved, and only when an asset bundle was supplied; every
    // other request is answered with a not-found error.
    const Asset* asset = starts_with(uri, origin_prefix()) && self->resources.assets
                             ? self->resources.assets->resolve(webkit_uri_scheme_request_get_path(request))
                             : nullptr;
    if (!asset) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.data());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto bytes = asset_bytes(*asset);
    if (!bytes) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, bytes.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The string owns the bytes until the GBytes is freed, at which point the free function
    // deletes it, so the asset is not copied again.
    auto* holder = new std::string(std::move(bytes).value());
    GBytes* gbytes = g_bytes_new_with_free_func(
        holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
    std::string mime(asset->mime);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
  }

  // Requests to open a new window are always ignored. Navigations go ahead only to the allowed
  // URIs. Other decision types (responses) return FALSE and are left to WebKit.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A navigation without a URI is ignored, not allowed.
    if (uri && navigation_allowed(uri)) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The program's own pages take member photos and read QR passes with the
  // PC's camera: video requests from them are allowed; microphone and screen
  // capture, and any request from another document, are refused.
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    // Permission requests that are not for media return FALSE and are left to WebKit's default
    // handling.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // The decision rests on the view's current URI.
    const char* current = webkit_web_view_get_uri(view);
    bool own_page = current && starts_with(current, origin_prefix());
    if (own_page && camera_only(webkit_user_media_permission_is_for_video_device(media),
                                webkit_user_media_permission_is_for_audio_device(media),
                                webkit_user_media_permission_is_for_display_device(media)))
      webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
  }

  // ---- commands from the page ----

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    // data is the Window registered for this content manager in create_window.
    auto* window = static_cast<Window*>(data);
    Impl* self = window->impl;
    // Answers at once with {"ok":false,"value":text}; returning TRUE tells WebKit the reply is
    // handled.
    auto fail = [&](const std::string& text) {
      std::string answer = dump_json(json{{"ok", false}, {"value", text}});
      JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      return TRUE;
    };
    // Only documents of the embedded origin may call; the bridge script runs
    // in the top frame only.
    const char* current = webkit_web_view_get_uri(window->view);
    if (!current || !starts_with(current, origin_prefix()))
      return fail("commands are only answered for the program's own pages");
    if (!jsc_value_is_string(value)) return fail("malformed command call");
    // jsc_value_to_string returns a newly allocated copy, which is freed right after parsing.
    char* text = jsc_value_to_string(value);
    // Refuses repeated keys (which would be read as one of their values,
    // unnoticed) and oversized arguments, without reading them whole.
    auto call = read_command_call(text);
    g_free(text);
    if (!call) return fail(call.error());
    std::string name = std::move(call->name);
    json args = std::move(call->args);

    // Ids start at 1 in each window and only grow, so two pending calls never share an id.
    std::uint64_t id = window->next_call++;
    // The reply and its JS context are referenced so they outlive this handler; deliver or
    // release_pending drops both.
    window->pending[id] =
        PendingCall{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    std::uint64_t serial = window->serial;
    // The resolver captures the serial and id, not the Window pointer, so it still works after the
    // window closes. Called on the main thread, it delivers at once; from any other thread, the
    // delivery is posted to the main loop.
    Resolver resolver(name, [self, serial, id](bool ok, json result) {
      std::string answer = dump_json(json{{"ok", ok}, {"value", std::move(result)}});
      auto deliver = [self, serial, id, answer = std::move(answer)] { self->deliver(serial, id, answer); };
      if (g_main_context_is_owner(g_main_context_default())) deliver();
      else post_task(std::move(deliver));
    });
    // The result may come back later, or synchronously inside invoke, through the resolver.
    self->callbacks.invoke(window->label, name, args, std::move(resolver));
    return TRUE;
  }

  // An unknown serial or id makes the answer vanish. Because the entry is erased before replying,
  // a second resolve of the same call does nothing.
  void deliver(std::uint64_t serial, std::uint64_t id, const std::string& answer) {
    Window* window = by_serial(serial);
    if (!window) return;  // closed mid-call: its replies were released with it
    auto it = window->pending.find(id);
    if (it == window->pending.end()) return;
    PendingCall call = it->second;
    window->pending.erase(it);
    JSCValue* v = jsc_value_new_string(call.js, answer.c_str());
    webkit_script_message_reply_return_value(call.reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(call.reply);
    g_object_unref(call.js);
  }

  // Drops the references without replying, so the page calls still pending never get an answer.
  static void release_pending(Window& window) {
    for (auto& [id, call] : window.pending) {
      webkit_script_message_reply_unref(call.reply);
      g_object_unref(call.js);
    }
    window.pending.clear();
  }

  // ---- events to the page ----

  void dispatch(Window& window, std::string_view event, const json& payload, GAsyncReadyCallback done = nullptr,
                gpointer done_data = nullptr) {
    // The leading check makes the script do nothing in a document without window.__TARVO__. For
    // example, event "saved" with payload {"n":1} becomes
    // window.__TARVO__&&window.__TARVO__._event("saved",{"n":1}).
    std::string script =
        "window.__TARVO__&&window.__TARVO__._event(" + js_string(event) + "," + dump_json(payload) + ")";
    // done, when given, runs after evaluation finishes; on_delete relies on this.
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, done, done_data);
  }

  // ---- the page's process ----

  // A page whose process ended (it crashed, or went over its memory limit)
  // leaves a blank window until the program starts again: it loads again at
  // once, or after a pause when it ended within the last minute too (a page
  // that ends as it loads does not keep the processor busy). Calls the old
  // page made get no answer.
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* window = static_cast<Window*>(data);
    // A process ended through the API is not reloaded, and FALSE leaves the signal to WebKit.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
    release_pending(*window);
    gint64 now = g_get_monotonic_time();
    // Example: a first crash (last_termination 0) reloads at once; a second crash 30 s later waits
    // 10 s; a third crash 90 s after that reloads at once again.
    bool again_soon = window->last_termination != 0 && now - window->last_termination < 60 * G_USEC_PER_SEC;
    window->last_termination = now;
    std::fprintf(stderr, "window %s: the page's process %s; the page loads again%s\n", window->label.c_str(),
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "went over its memory limit",
                 again_soon ? " in 10 s" : "");
    std::fflush(stderr);
    // Captures the serial, not the Window, because the window may close during the wait.
    struct Later {
      Impl* impl;
      std::uint64_t serial;
    };
    // Even with 0 seconds, the reload runs from the main loop later, not inside this signal
    // handler.
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, again_soon ? 10 : 0,
        [](gpointer p) -> gboolean {
          auto* later = static_cast<Later*>(p);
          if (Window* w = later->impl->by_serial(later->serial)) webkit_web_view_reload(w->view);
          return G_SOURCE_REMOVE;
        },
        new Later{window->impl, window->serial}, [](gpointer p) { delete static_cast<Later*>(p); });
    return TRUE;
  }

  // Written to the log so that a window that looks frozen can be told from
  // a page that is merely slow.
  static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    std::fprintf(stderr, "window %s: the page %s\n", window->label.c_str(),
                 webkit_web_view_get_is_web_process_responsive(view) ? "answers again" : "stopped answering");
    std::fflush(stderr);
  }

  // ---- window events ----

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    Impl* self = window->impl;
    // For the main window, callbacks.window_event(label, true) decides. Returning FALSE lets GTK
    // go on to destroy the window, while TRUE keeps it. With no callback set, the window closes.
    if (window->label == "main") {
      bool proceed = self->callbacks.window_event ? self->callbacks.window_event(window->label, true) : true;
      return proceed ? FALSE : TRUE;
    }
    // Other windows: the page hears "close-requested" first, then the window
    // goes (also when the page does not answer within two seconds).
    if (window->closing) return TRUE;
    window->closing = true;
    std::uint64_t serial = window->serial;
    // Looks the window up by serial, so whichever of the two paths (script finished or timeout)
    // runs second finds nothing: on_destroy has already removed the window from the map.
    auto destroy_later = [](Impl* impl, std::uint64_t serial) {
      if (Window* w = impl->by_serial(serial)) gtk_widget_destroy(w->widget);
    };
    struct Ctx {
      Impl* impl;
      std::uint64_t serial;
      void (*destroy)(Impl*, std::uint64_t);
    };
    // A nullptr payload is sent as JSON null; this Ctx is deleted by the completion callback.
    self->dispatch(
        *window, kCloseRequested, nullptr,
        [](GObject*, GAsyncResult*, gpointer p) {
          auto* c = static_cast<Ctx*>(p);
          c->destroy(c->impl, c->serial);
          delete c;
        },
        new Ctx{self, serial, destroy_later});
    // The fallback after 2000 ms; its Ctx is freed by the timeout's destroy notify.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 2000,
        [](gpointer p) -> gboolean {
          auto* c = static_cast<Ctx*>(p);
          c->destroy(c->impl, c->serial);
          return G_SOURCE_REMOVE;
        },
        new Ctx{self, serial, destroy_later}, [](gpointer p) { delete static_cast<Ctx*>(p); });
    // TRUE stops GTK's default destroy, so the window goes only through destroy_later.
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    Impl* self = window->impl;
    std::string label = window->label;
    // The view goes after its window: it calls this one no more.
    g_signal_handlers_disconnect_by_data(window->view, window);
    release_pending(*window);
    // extract keeps the Window alive until this function returns; label was copied first so it
    // outlives the node.
    auto node = self->windows.extract(label);  // freed at the end of this scope
    // The window is already out of the map here, so has_window(label) is false inside the
    // callback.
    if (self->callbacks.window_event) self->callbacks.window_event(label, false);
  }

  // ---- lifecycle ----

  void begin_exit(int code) {
    // Only the first call counts: its code is what run_loop returns. exit_event and gtk_main_quit
    // run later from the main loop, so a caller inside a callback returns first.
    if (exiting) return;
    exiting = true;
    exit_code = code;
    post_task([this] {
      if (callbacks.exit_event) callbacks.exit_event();
      gtk_main_quit();
    });
  }
};

GtkShell::GtkShell(ShellResources resources, std::string data_dir, ShellCallbacks callbacks)
    : impl_(std::make_unique<Impl>(std::move(resources), std::move(data_dir), std::move(callbacks))) {}

GtkShell::~GtkShell() = default;

Result<void> GtkShell::init() {
  if (!gtk_init_check(nullptr, nullptr)) return err("failed to initialise GTK (is a display available?)");
  WebKitWebsiteDataManager* data = nullptr;
  // With a data folder, site data and cache persist under its "data" and "cache" subfolders; with
  // none, the session is ephemeral.
  if (!impl_->data_dir.empty()) {
    std::string base = impl_->data_dir + "/data", cache = impl_->data_dir + "/cache";
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  impl_->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(impl_->web_context, kScheme, Impl::on_scheme_request, impl_.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl_->web_context);
  // Marking the scheme secure gives its pages a secure context, which browsers require before
  // camera capture is offered to a page.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  // SIGTERM and SIGINT both exit with code 0. G_SOURCE_CONTINUE keeps the watch in place, and
  // repeat signals are ignored by the exiting flag.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer p) -> gboolean {
        static_cast<Impl*>(p)->begin_exit(0);
        return G_SOURCE_CONTINUE;
      },
      impl_.get());
  g_unix_signal_add(
      SIGINT,
      [](gpointer p) -> gboolean {
        static_cast<Impl*>(p)->begin_exit(0);
        return G_SOURCE_CONTINUE;
      },
      impl_.get());
  return {};
}

// on_start runs before the loop starts; the return value is the code from the first begin_exit, or
// 0 if none was called.
int GtkShell::run_loop(std::function<void()> on_start) {
  if (on_start) on_start();
  gtk_main();
  return impl_->exit_code;
}

bool GtkShell::has_window(std::string_view label) { return impl_->by_label(label) != nullptr; }

// Labels come back in the map's sorted order.
std::vector<std::string> GtkShell::window_labels() {
  std::vector<std::string> out;
  for (auto& [label, w] : impl_->windows) out.push_back(label);
  return out;
}

Result<void> GtkShell::create_window(const WindowOptions& o) {
  // Empty and duplicate labels are refused before anything is created.
  if (o.label.empty()) return err("a window needs a label");
  if (impl_->by_label(o.label)) return err("a window with the label `" + o.label + "` already exists");
  auto window = std::make_unique<Impl::Window>();
  window->serial = impl_->next_serial++;
  window->label = o.label;
  window->impl = impl_.get();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page API script goes into the page's own world, top frame only, before any page script
  // runs.
  std::string api = page_api_script(o.label);
  WebKitUserScript* api_script = webkit_user_script_new(api.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, api_script);
  webkit_user_script_unref(api_script);
  std::string bridge = bridge_world_script();
  WebKitUserScript* bridge_script =
      webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge_script);
  webkit_user_script_unref(bridge_script);
  // The "::tarvo" detail limits the signal to messages sent to this handler name.
  std::string signal = std::string("script-message-with-reply-received::") + kHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(Impl::on_script_message), window.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kBridgeWorld);

  // The check-in tones play in windows nobody has clicked (the entrance
  // kiosk, the live screens): sound may start without a user gesture.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->web_context,
                                            "user-content-manager", content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // These variables act on presence alone; their values are never read.
  webkit_settings_set_enable_developer_extras(settings, std::getenv("TARVO_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("TARVO_CONSOLE") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // A test run sees WebKit's generated camera instead of the PC's devices.
  webkit_settings_set_enable_mock_capture_devices(settings, std::getenv("TARVO_FAKE_CAMERA") != nullptr);
  // Neither handler needs per-window data, so both receive nullptr.
  g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(Impl::on_permission_request), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::on_web_process_terminated), window.get());
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(Impl::on_responsive_changed), window.get());

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(widget), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(widget), o.width, o.height);
  gtk_window_set_resizable(GTK_WINDOW(widget), o.resizable);
  // Minimum-size hints are set only when at least one minimum is positive.
  if (o.min_width > 0 || o.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = o.min_width;
    hints.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // An explicit position needs both x and y; otherwise the window is centred if asked.
  if (o.x && o.y) gtk_window_move(GTK_WINDOW(widget), *o.x, *o.y);
  else if (o.center) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
  // The icon bytes are decoded as PNG; any failure leaves the default window icon.
  if (!impl_->resources.window_icon.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader &&
        gdk_pixbuf_loader_write(loader, impl_->resources.window_icon.data(), impl_->resources.window_icon.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(widget), icon);
    }
    if (loader) g_object_unref(loader);
  }
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  g_signal_connect(widget, "delete-event", G_CALLBACK(Impl::on_delete), window.get());
  g_signal_connect(widget, "destroy", G_CALLBACK(Impl::on_destroy), window.get());

  window->widget = widget;
  window->view = view;
  Impl::Window& ref = *window;
  // The window is stored before its page starts loading, so callbacks triggered by the load can
  // find it.
  impl_->windows.emplace(o.label, std::move(window));

  webkit_web_view_load_uri(view, page_url(o.url).c_str());
  if (o.fullscreen) gtk_window_fullscreen(GTK_WINDOW(widget));
  if (o.visible) {
    gtk_widget_show_all(widget);
    if (o.focus) gtk_window_present(GTK_WINDOW(widget));
  } else {
    // A hidden window is still realised so that it has a GdkWindow, which window_query state and
    // window_monitor need.
    gtk_widget_realize(widget);
  }
  (void)ref;
  return {};
}

Result<void> GtkShell::window_request(std::string_view label, WindowRequest request) {
  auto* w = impl_->by_label(label);
  if (!w) return err("window not found: " + std::string(label));
  GtkWindow* win = GTK_WINDOW(w->widget);
  switch (request) {
    case WindowRequest::show: gtk_widget_show_all(w->widget); break;
    case WindowRequest::hide: gtk_widget_hide(w->widget); break;
    case WindowRequest::unminimize: gtk_window_deiconify(win); break;
    case WindowRequest::focus: gtk_window_present(win); break;
    // close goes through delete-event and so through on_delete, whereas destroy skips it.
    case WindowRequest::close: gtk_window_close(win); break;
    case WindowRequest::destroy: gtk_widget_destroy(w->widget); break;
  }
  return {};
}

Result<json> GtkShell::window_query(std::string_view label, std::string_view what) {
  auto* w = impl_->by_label(label);
  if (!w) return err("window not found: " + std::string(label));
  GtkWindow* win = GTK_WINDOW(w->widget);
  GdkWindow* gdk = gtk_widget_get_window(w->widget);
  // On an unrealised window the state is 0, so every state query reads false.
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  if (what == "title") return json(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
  if (what == "is_fullscreen") return json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (what == "is_minimized") return json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (what == "is_maximized") return json((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
  if (what == "is_visible") return json(gtk_widget_get_visible(w->widget) != FALSE);
  if (what == "is_focused") return json(gtk_window_is_active(win) != FALSE);
  if (what == "scale_factor") return json(gtk_widget_get_scale_factor(w->widget));
  if (what == "inner_size" || what == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    int scale = gtk_widget_get_scale_factor(w->widget);
    // Sizes are reported in device pixels: 800×600 at scale 2 gives 1600×1200. The inner and outer
    // sizes return the same values.
    return json{{"width", width * scale}, {"height", height * scale}};
  }
  if (what == "inner_position" || what == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(win, &x, &y);
    int scale = gtk_widget_get_scale_factor(w->widget);
    return json{{"x", x * scale}, {"y", y * scale}};
  }
  // Any other query name returns JSON null rather than an error.
  return json(nullptr);
}

Result<void> GtkShell::set_fullscreen(std::string_view label, bool on) {
  auto* w = impl_->by_label(label);
  if (!w) return err("window not found: " + std::string(label));
  if (on) gtk_window_fullscreen(GTK_WINDOW(w->widget));
  else gtk_window_unfullscreen(GTK_WINDOW(w->widget));
  return {};
}

namespace {

Monitor monitor_of(GdkMonitor* m, int index) {
  Monitor out;
  const char* model = gdk_monitor_get_model(m);
  // Falls back to a 1-based name when the model is empty, so index 0 becomes "DISPLAY1".
  out.name = model && *model ? model : "DISPLAY" + std::to_string(index + 1);
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int scale = gdk_monitor_get_scale_factor(m);
  out.scale_factor = scale;
  out.x = r.x * scale;
  out.y = r.y * scale;
  out.width = r.width * scale;
  out.height = r.height * scale;
  return out;
}

}  // namespace

std::vector<Monitor> GtkShell::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) out.push_back(monitor_of(gdk_display_get_monitor(display, i), i));
  return out;
}

std::optional<Monitor> GtkShell::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int n = gdk_display_get_n_monitors(display);
  // With no primary monitor set, the first monitor is used; with no monitors at all, the result is
  // nullopt.
  for (int i = 0; i < n; ++i)
    if (gdk_display_get_monitor(display, i) == primary || (!primary && i == 0))
      return monitor_of(gdk_display_get_monitor(display, i), i);
  return std::nullopt;
}

std::optional<Monitor> GtkShell::window_monitor(std::string_view label) {
  auto* w = impl_->by_label(label);
  GdkDisplay* display = gdk_display_get_default();
  // nullopt is returned for an unknown label, for no display, and for a window not yet realised.
  if (!w || !display) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(w->widget);
  if (!gdk) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_window(display, gdk);
  int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i)
    if (gdk_display_get_monitor(display, i) == m) return monitor_of(m, i);
  return std::nullopt;
}

void GtkShell::emit(std::string_view event, const json& payload) {
  // The event and payload are copied into the task, so emit may be called from any thread; the
  // task reaches the windows open when it runs.
  Impl::post_task([impl = impl_.get(), event = std::string(event), payload] {
    for (auto& [label, w] : impl->windows) impl->dispatch(*w, event, payload);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const json& payload) {
  // The label is looked up when the task runs; if that window is gone by then, the event is
  // dropped.
  Impl::post_task([impl = impl_.get(), label = std::string(label), event = std::string(event), payload] {
    if (auto* w = impl->by_label(label)) impl->dispatch(*w, event, payload);
  });
}

void GtkShell::post(std::function<void()> task) { Impl::post_task(std::move(task)); }

// Repeat calls keep the first exit code.
void GtkShell::request_exit(int code) { impl_->begin_exit(code); }

}  // namespace tarvo::platform
