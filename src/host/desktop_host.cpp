/*
 * Hosts the app's pages in GTK windows with WebKit views and carries messages between page scripts
 * and native code. create_window builds a window with its scripts and signal handlers; a page
 * message arrives in on_script_message, which answers it as a host operation or hands it to the
 * dispatcher, and the answer goes back as a JSON envelope. Events take the other way: emit_to
 * queues them under a mutex from any thread and flush_events delivers them on the window thread.
 * attach has to run before windows are created, because the handlers use the app and the
 * dispatcher without a null check.
 */
#include "host/desktop_host.h"

#include "app/json_depth.h"
#include "app/panic.h"
#include "app/run_events.h"
#include "app/settings.h"
#include "app/trace.h"
#include "host/host_scripts.inc"
#include "host/test_driver.h"
#include "host/web_process_watch.h"
#include "platform/known_folders.h"
#include "platform/opener.h"

#include <future>

namespace zolt::host {
namespace {

// A page's pending reply: the message's reply object and the script context its answer is made in.
// Both are referenced until the one answer has gone out, on the window thread.
struct ScriptReply {
  WebKitScriptMessageReply *reply;
  JSCContext *context;
};

// Drops both references and deletes the holder, so it may run only once for each ScriptReply; a
// second call would touch freed memory.
void send_reply(ScriptReply *held, const std::string &body) {
  JSCValue *v = jsc_value_new_string(held->context, body.c_str());
  webkit_script_message_reply_return_value(held->reply, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(held->reply);
  g_object_unref(held->context);
  delete held;
}

// Runs `fn` on the window thread (now, when already there).
void on_window_thread(std::function<void()> fn) {
  // GLib hands a callback one plain pointer, so the function is boxed on the heap. The box is
  // freed by the destroy notify, not by the callback, and so also goes when the source is removed
  // without having run.
  auto *boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()> *>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()> *>(p); });
}

// The {ok, value|error} text, written around the value's own text: no copy of the value's tree.
std::string envelope(bool ok, const json &value_or_error) {
  // With ok and the value 5 this gives {"ok":true,"value":5}; a failure carries its text under
  // "error" instead.
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += dump_json(value_or_error);
  out += '}';
  return out;
}

bool is_app_uri(const char *uri) { return uri && g_str_has_prefix(uri, "zolt://app/"); }

// Returning FALSE leaves the decision to WebKit's default handling, TRUE says it has been made
// here. Response decisions are not touched.
gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto *nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest *request = webkit_navigation_action_get_request(action);
  const char *uri = webkit_uri_request_get_uri(request);
  // Only navigation within the window passes. A page that asks for a new window with an app
  // address ends up ignored below, and is not handed to the desktop either, since its scheme is
  // not in the list there.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) return FALSE;
  if (g_str_has_prefix(uri, "about:")) return FALSE;
  // Anything else leaves the app: the desktop's handler opens it, the window stays where it is.
  webkit_policy_decision_ignore(decision);
  if (uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "mailto:"))) {
    std::string err = platform::open_url(uri);
    if (!err.empty()) write_stderr_line("[host] cannot open " + escape_for_line(uri) + ": " + err);
  }
  return TRUE;
}

gboolean on_context_menu(WebKitWebView *, WebKitContextMenu *menu, GdkEvent *, WebKitHitTestResult *, gpointer) {
  // No Reload (it would drop the app's state) and, outside development, no inspector.
  GList *items = g_list_copy(webkit_context_menu_get_items(menu));
  // The walk goes over a copy of the list, because removing an item changes the menu's own list
  // under the loop.
  for (GList *l = items; l; l = l->next) {
    auto *item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    auto action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_RELOAD || action == WEBKIT_CONTEXT_MENU_ACTION_STOP ||
        action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK || action == WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD
#ifndef ZOLT_DEVELOPMENT
        || action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT
#endif
    )
      webkit_context_menu_remove(menu, item);
  }
  // Frees the copied list cells only; the items themselves still belong to the menu.
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: show no menu
}

// Notes the button, the root position and the time of the latest press in the window's record.
// FALSE lets the press go on to the page.
gboolean on_button_press(GtkWidget *, GdkEventButton *event, gpointer data) {
  auto *w = static_cast<HostWindow *>(data);
  w->press_button = static_cast<int>(event->button);
  w->press_root_x = event->x_root;
  w->press_root_y = event->y_root;
  w->press_time = event->time;
  return FALSE;
}

}  // namespace

DesktopHost::DesktopHost() {
  auto base = platform::app_data_dir() / "webview";
  std::string data = (base / "data").string(), cache = (base / "cache").string();
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so the one from its creation is given back
  // here.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_app_scheme(context_);
}

DesktopHost::~DesktopHost() {
  if (context_) g_object_unref(context_);
}

void DesktopHost::attach(AppContext &app, Dispatcher &dispatcher) {
  app_ = &app;
  dispatcher_ = &dispatcher;
}

std::filesystem::path DesktopHost::resource_dir() { return platform::executable_dir(); }

// Reads windows_ without a lock, so it belongs on the window thread. Other threads get the names
// from window_labels, which copies a separate list guarded by labels_mu_.
HostWindow *DesktopHost::find_window(const std::string &label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> DesktopHost::window_labels() {
  std::lock_guard lock(labels_mu_);
  return labels_;
}

HostWindow *DesktopHost::create_window(const WindowConfig &config) {
  // A label is used by one open window at a time; a second request gets null and leaves the open
  // window as it is.
  if (find_window(config.label)) return nullptr;
  auto owned = std::make_unique<HostWindow>();
  // The signal handlers below keep this raw pointer. It stays valid when the owner is moved into
  // windows_ and later into closed_, since moving a unique_ptr does not move the object.
  HostWindow *w = owned.get();
  w->label = config.label;

  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "zolt", nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::zolt",
                   G_CALLBACK(+[](WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply,
                                  gpointer data) -> gboolean {
                     auto *win = static_cast<HostWindow *>(data);
                     // The handler has room for one pointer, the window record, so the host is
                     // found through the "zolt-host" data of the GTK window. That is set further
                     // down, before the first document is loaded.
                     auto *host = static_cast<DesktopHost *>(g_object_get_data(G_OBJECT(win->window), "zolt-host"));
                     g_autofree char *text = jsc_value_to_string(message);
                     host->on_script_message(win, text ? std::string_view(text) : std::string_view(), reply,
                                             jsc_value_get_context(message));
                     // TRUE tells WebKit that the message is taken and the reply will come,
                     // possibly after this handler has returned.
                     return TRUE;
                   }),
                   w);
  // The label is written with dump_json so that quotes or backslashes in it still make a valid
  // script string. It is assigned first, ahead of the two scripts, and all of it runs in the top
  // frame before the page's own scripts.
  std::string boot = "window.__ZOLT_WINDOW_LABEL__=" + dump_json(config.label) + ";\n" + kWebkitTransportJs + "\n" + kNativeApiJs;
  WebKitUserScript *script = webkit_user_script_new(boot.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content, script);
  webkit_user_script_unref(script);
  // Desktop end-to-end tests only: their driver script, when the setting names one.
  if (const std::string &driver = test_driver_script(); !driver.empty()) {
    WebKitUserScript *test = webkit_user_script_new(driver.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, test);
    webkit_user_script_unref(test);
  }

  // Context and content manager can be given to a web view only at construction, so the manager
  // with its scripts has to be ready by now.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         w->content, nullptr));
  WebKitSettings *settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, setting_flag("host.console"));
#ifdef ZOLT_DEVELOPMENT
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(w->view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
  watch_web_process(*this, w);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Has to come before the window is shown or a page is loaded: the handlers fetch the host from
  // here and use it unchecked.
  g_object_set_data(G_OBJECT(w->window), "zolt-host", this);
  gtk_window_set_title(w->window, config.title.c_str());
  gtk_window_set_default_size(w->window, config.width, config.height);
  gtk_window_set_resizable(w->window, config.resizable);
  gtk_window_set_decorated(w->window, config.decorations);
  // One minimum alone is enough to set the hint; the other side then goes in as 0, which does not
  // limit it.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                     auto *win = static_cast<HostWindow *>(data);
                     auto *host = static_cast<DesktopHost *>(g_object_get_data(G_OBJECT(win->window), "zolt-host"));
                     host->on_window_destroyed(win);
                   }),
                   w);
  // One handler serves three signals because their handlers share the same signature. It only
  // reports that something happened, and FALSE lets GTK carry on with its own handling.
  auto other_event = +[](GtkWidget *, GdkEvent *, gpointer data) -> gboolean {
    auto *win = static_cast<HostWindow *>(data);
    auto *host = static_cast<DesktopHost *>(g_object_get_data(G_OBJECT(win->window), "zolt-host"));
    host->on_window_event(win);
    return FALSE;
  };
  g_signal_connect(w->window, "configure-event", G_CALLBACK(other_event), w);
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(other_event), w);
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(other_event), w);

  // Registered before the document is loaded, so that the window can be found by its label and
  // gets events by the time its page runs.
  windows_[w->label] = std::move(owned);
  {
    std::lock_guard lock(labels_mu_);
    labels_.push_back(w->label);
  }
  if (!config.document.empty()) load_document(w, config.document);
  if (config.visible) gtk_widget_show_all(GTK_WIDGET(w->window));
  return w;
}

void DesktopHost::load_document(HostWindow *w, const std::string &document) {
  std::string uri = "zolt://app/" + (document.rfind('/', 0) == 0 ? document.substr(1) : document);
  w->document_uri = uri;
  webkit_web_view_load_uri(w->view, uri.c_str());
}

void DesktopHost::on_window_destroyed(HostWindow *w) {
  std::string label = w->label;
  {
    std::lock_guard lock(labels_mu_);
    std::erase(labels_, label);
  }
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    // The record is moved aside rather than freed, as this call comes from a signal handler that
    // still holds the pointer. Both lists have dropped the label before the app is told, so code
    // run from the calls below no longer finds the window.
    closed_.push_back(std::move(it->second));
    windows_.erase(it);
  }
  if (label == "main") on_main_destroyed(*app_);
  on_run_event(*app_, {RunEvent::Kind::WindowDestroyed, std::nullopt, label});
}

void DesktopHost::on_window_event(HostWindow *w) {
  on_run_event(*app_, {RunEvent::Kind::WindowOther, std::nullopt, w->label});
}

void DesktopHost::request_exit(int code) {
  // Always from the loop, never inline: the event that asked (the main window's destruction)
  // finishes, with its own lines, before the exit request is handled.
  auto *task = new std::function<void()>([this, code] {
    // The first request wins: after request_exit(1) and then request_exit(0), the second task
    // returns here and the exit code stays 1. The flag is touched only on the loop, so it needs no
    // lock.
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = code;
    // The app hears of the exit while the loop is still running; gtk_main_quit then lets run()
    // return.
    on_run_event(*app_, {RunEvent::Kind::ExitRequested, code, ""});
    gtk_main_quit();
  });
  g_idle_add_full(G_PRIORITY_HIGH, [](gpointer p) -> gboolean {
    (*static_cast<std::function<void()> *>(p))();
    return G_SOURCE_REMOVE;
  }, task, [](gpointer p) { delete static_cast<std::function<void()> *>(p); });
}

void DesktopHost::run() { gtk_main(); }

bool DesktopHost::set_window_icon(const std::string &label, const RgbaImage &icon) {
  // Label and icon are captured by value: when the wait below times out, the caller is gone while
  // this may still be waiting to run.
  auto apply = [this, label, icon]() -> bool {
    HostWindow *w = find_window(label);
    // The buffer has to match the size exactly at four bytes a pixel, since the pixbuf reads rows
    // of width * 4 bytes unchecked. A 32 by 32 icon needs 4096 bytes.
    if (!w || icon.width <= 0 || icon.height <= 0 ||
        icon.pixels.size() != static_cast<size_t>(icon.width) * icon.height * 4)
      return false;
    // The pixbuf does not copy the pixels it is given, so they live in a heap vector that its
    // destroy callback deletes with the last reference.
    auto *copy = new std::vector<unsigned char>(icon.pixels);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_data(copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                 icon.width * 4,
                                                 [](guchar *, gpointer p) { delete static_cast<std::vector<unsigned char> *>(p); },
                                                 copy);
    gtk_window_set_icon(w->window, pixbuf);
    g_object_unref(pixbuf);
    return true;
  };
  // On the window thread the work is done directly; waiting for the future there would block the
  // very thread that has to fulfil it.
  if (g_main_context_is_owner(g_main_context_default())) return apply();
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  on_window_thread([apply, done] { done->set_value(apply()); });
  // After five seconds the caller gets false, which then means not confirmed in time. The promise
  // is shared with the task, so a late set_value still has a valid target.
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return result.get();
}

// ------------------------------------------------------------------ events

void DesktopHost::emit(const std::string &event, const json &payload) { emit_to("", event, payload); }

void DesktopHost::emit_to(const std::string &label, const std::string &event, const json &payload) {
  // Turned into text on the calling thread, as a two-element array of name and payload, so the
  // payload need not outlive the call.
  std::string item = dump_json(json::array({event, payload}));
  bool schedule = false;
  {
    std::lock_guard lock(events_mu_);
    pending_events_.emplace_back(label, std::move(item));
    if (!flush_scheduled_) flush_scheduled_ = schedule = true;
  }
  // One idle callback drains every event queued meanwhile: a burst of pushes costs one script
  // evaluation per window, and the emitting thread never waits for the window thread.
  if (schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer self) -> gboolean {
      static_cast<DesktopHost *>(self)->flush_events();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void DesktopHost::flush_events() {
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard lock(events_mu_);
    // Swap and flag reset happen under the same lock. An event queued after it finds the flag
    // false and schedules a new callback, so none is left lying; the scripts are then built
    // without holding up emitters.
    batch.swap(pending_events_);
    flush_scheduled_ = false;
  }
  for (auto &[label, w] : windows_) {
    std::string script;
    for (const auto &[target, item] : batch) {
      // An empty target means every window. With one event for "" and one for "main", the main
      // window gets both in a single array and the others only the first; an event for a label
      // with no window is dropped with the batch.
      if (!target.empty() && target != label) continue;
      script += script.empty() ? "" : ",";
      script += item;
    }
    if (script.empty()) continue;
    // The && guard makes this do nothing in a page where the delivery function is not defined,
    // instead of raising a script error.
    script = "window.__ZOLT_NATIVE_DELIVER__&&window.__ZOLT_NATIVE_DELIVER__([" + script + "]);";
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// ------------------------------------------------------------------ script requests

void DesktopHost::on_script_message(HostWindow *w, std::string_view text, WebKitScriptMessageReply *reply,
                                    JSCContext *ctx) {
  // Both references are taken now because the answer may come after WebKit has ended this
  // delivery; send_reply gives them back. Each path below therefore has to lead to exactly one
  // answer, or the holder leaks or is used after it was freed.
  auto *held = new ScriptReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(ctx))};
  // An answer given inside the delivery (every Sync command, most host operations) goes out at
  // once; one from another thread is handed to the window thread, which owns the reply.
  auto answer = [held](bool ok, const json &value) {
    std::string body = envelope(ok, value);
    if (g_main_context_is_owner(g_main_context_default())) return send_reply(held, body);
    on_window_thread([held, body = std::move(body)] { send_reply(held, body); });
  };
  // Only the app's own documents in its own windows reach the command table.
  const char *uri = webkit_web_view_get_uri(w->view);
  // The address is read anew for each message, so the check applies to the document the view shows
  // now, not the one it was opened with.
  if (!is_app_window_label(w->label) || !is_app_uri(uri)) {
    answer(false, json("请求来源不受信任"));
    return;
  }
  // One parse tells a host operation from a command and serves whichever it is. A message nested
  // past the bound is not parsed at all; the command path rejects it as malformed.
  StrictParse parsed;
  if (!message_too_deep(text)) parsed = parse_json_strict(text);
  if (auto request = parsed.value ? host_op_request_of(*parsed.value) : std::nullopt) {
    const HostOp<HostOpCall> *row = find_named(host_op_table(), request->op);
    // A message in the form of a host operation but with an unknown name is answered here and does
    // not fall through to the command table.
    if (!row) return answer(false, json(unknown_host_op_text(request->op)));
    if (row->mode == HostOpMode::AfterDelivery) {
      // Started after this delivery, for the window of that label if it is still there.
      std::string label = w->label;
      // The label is captured, not the window pointer, as the window may close before the task
      // runs. The operation then gets a null window and has to cope with it.
      auto *task = new std::function<void()>([this, label, row, args = std::move(request->args), answer] {
        HostOpCall call{*this, find_window(label), *app_};
        row->run(call, args, answer);
      });
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()> *>(p))();
        return G_SOURCE_REMOVE;
      }, task, [](gpointer p) { delete static_cast<std::function<void()> *>(p); });
      return;
    }
    HostOpCall call{*this, w, *app_};
    row->run(call, request->args, answer);
    return;
  }
  // Counts only what is passed to the dispatcher: refused messages and host operations have
  // returned by now, while text that failed to parse is included.
  ++commands_received_;
  dispatcher_->dispatch_parsed(parsed, Responder(answer));
}

}  // namespace zolt::host
