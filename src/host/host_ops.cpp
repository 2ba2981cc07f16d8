// The script interface's own operations (events between windows, window control, dialogs, the
// opener), answered on the window thread: one row a name, as in the command table.
#include "app/app_config.h"
#include "app/run_events.h"
#include "host/desktop_host.h"
#include "host/test_driver.h"
#include "host/window_fullscreen.h"
#include "platform/opener.h"

namespace zolt::host {
namespace {

using Op = HostOp<HostOpCall>;

// An unknown kind is not refused: "debug" gets the same information icon as "info".
GtkMessageType message_type(const std::string &kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// A document path of the app for a new window; another origin is never loaded in an app window.
std::optional<std::string> app_document(const std::string &url) {
  std::string path = url;
  if (path.rfind("zolt://app/", 0) == 0) path = path.substr(11);
  // Refused are a full URL, a "//host" form, and a colon ahead of the first slash, which would
  // read as a scheme. find gives npos, the largest value, when nothing matches: "mailto:x"
  // compares 6 < npos and is refused, "charts/a:b" compares 8 < 6 and passes, and a path without a
  // colon is never less than anything, so it passes too.
  if (path.find("://") != std::string::npos || path.rfind("//", 0) == 0 || path.find(':') < path.find('/'))
    return std::nullopt;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return path.empty() ? std::string("index.html") : path;
}

// Shows the native open or save dialog and blocks in a nested loop until the user is done. Returns
// nothing when the dialog is cancelled or the choice has no local file name.
std::optional<std::string> run_file_dialog(GtkWindow *parent, bool save, const json &options) {
  GtkFileChooserNative *chooser = gtk_file_chooser_native_new(
      text_arg(options, "title").empty() ? (save ? "保存" : "打开") : text_arg(options, "title").c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    std::string name = text_arg(options, "defaultPath");
    // Only the save dialog reads defaultPath, and it goes in as the suggested file name.
    if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  }
  // Each filter is an object such as {"name": "CSV", "extensions": ["csv"]}, which becomes the
  // pattern "*.csv". Extensions that are not strings are skipped.
  if (auto f = options.find("filters"); f != options.end() && f->is_array()) {
    for (const auto &filter : *f) {
      GtkFileFilter *ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, filter.value("name", std::string("文件")).c_str());
      for (const auto &ext : filter.value("extensions", json::array()))
        if (ext.is_string()) gtk_file_filter_add_pattern(ff, ("*." + ext.get<std::string>()).c_str());
      // The chooser takes over the filter's floating reference, so there is no unref for it here.
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), ff);
    }
  }
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    g_autofree char *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (file) chosen = file;
  }
  // A native chooser is not a widget that its parent destroys; the reference from its creation is
  // dropped here, on the accepted and the cancelled path alike.
  g_object_unref(chooser);
  return chosen;
}

// With the asking window gone, a dialog simply opens without a parent.
GtkWindow *parent_of(const HostOpCall &call) { return call.from ? call.from->window : nullptr; }

// ------------------------------------------------------------------ windows in general

void window_monitors(HostOpCall &, const json &, const HostAnswer &answer) {
  // Without a display the loop ends at once and the page gets an empty list, not an error.
  GdkDisplay *display = gdk_display_get_default();
  json list = json::array();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor *m = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    // GDK gives the geometry in application pixels: a 3840x2160 monitor at scale 2 reports
    // 1920x1080, and the page needs the scale field to get back to device pixels.
    gdk_monitor_get_geometry(m, &r);
    list.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height},
                    {"scale", gdk_monitor_get_scale_factor(m)}, {"primary", gdk_monitor_is_primary(m) == TRUE}});
  }
  answer(true, list);
}

// Every check on the label and the document comes before create_window, so a refused request
// leaves no half-made window behind.
void window_create(HostOpCall &call, const json &args, const HostAnswer &answer) {
  std::string label = text_arg(args, "label");
  const json options = object_arg(args, "options");
  if (!is_chart_window_label(label)) return answer(false, json("窗口标签必须以 chart- 开头"));
  // Labels are the keys by which the other operations find a window, so a second window may not
  // take one in use.
  if (call.host.find_window(label)) return answer(false, json("窗口已存在: " + label));
  auto doc = app_document(options.value("url", std::string("chart-popout.html")));
  if (!doc) return answer(false, json("窗口只能打开应用自己的页面"));
  WindowConfig config;
  config.label = label;
  config.document = *doc;
  config.title = options.value("title", std::string("Norvane Trading"));
  config.width = options.value("width", 960);
  config.height = options.value("height", 640);
  config.min_width = options.value("minWidth", 480);
  config.min_height = options.value("minHeight", 320);
  config.decorations = options.value("decorations", false);
  config.resizable = options.value("resizable", true);
  HostWindow *w = call.host.create_window(config);
  if (!w) return answer(false, json("无法创建窗口"));
  // The position counts only when both x and y are numbers; one alone is ignored and the placement
  // is left to the window manager. Fractions are cut off, 100.7 to 100.
  if (options.contains("x") && options.contains("y") && options["x"].is_number() && options["y"].is_number())
    gtk_window_move(w->window, options["x"].get<int>(), options["y"].get<int>());
  // The core hears of the new window before the page gets its label back.
  on_run_event(call.app, {RunEvent::Kind::WindowOther, std::nullopt, label});
  answer(true, label);
}

// ------------------------------------------------------------------ one window: the labelled one, else the caller

using WindowAction = void (*)(HostWindow &w, const json &args, const HostAnswer &answer);

// Turns a WindowAction into a handler of the shape the table needs; the action is a template
// argument, so each row gets its own function without any stored state. A label that names no
// window is an error and does not fall back to the caller, so a late request can't hit the wrong
// window.
template <WindowAction action>
void on_target(HostOpCall &call, const json &args, const HostAnswer &answer) {
  std::string label = text_arg(args, "label");
  HostWindow *w = label.empty() ? call.from : call.host.find_window(label);
  if (!w) return answer(false, json("窗口不存在"));
  action(*w, args, answer);
}

void focus(HostWindow &w, const json &, const HostAnswer &answer) {
  gtk_window_present(w.window);
  answer(true, nullptr);
}

void close_window(HostWindow &w, const json &, const HostAnswer &answer) {
  // Answer first: closing destroys the page that is waiting for the answer.
  answer(true, nullptr);
  // This stays the last statement, so nothing here touches the widget once it is destroyed.
  gtk_widget_destroy(GTK_WIDGET(w.window));
}

// Iconifying is a request to the window manager, so the answer means it was sent; isMinimized may
// still say false right after.
void minimize(HostWindow &w, const json &, const HostAnswer &answer) {
  gtk_window_iconify(w.window);
  answer(true, nullptr);
}

void toggle_maximize(HostWindow &w, const json &, const HostAnswer &answer) {
  // The choice rests on the state GTK last heard from the window manager, which can lag behind a
  // toggle made just before.
  if (gtk_window_is_maximized(w.window)) gtk_window_unmaximize(w.window);
  else gtk_window_maximize(w.window);
  answer(true, nullptr);
}

void start_dragging(HostWindow &w, const json &, const HostAnswer &answer) {
  // The button is 0 until a press has been recorded, and then there is nothing to drag with; the
  // page still gets a success. The window manager takes over the pointer from the recorded button,
  // root position and time, with the position cut to whole pixels (812.6 to 812).
  if (w.press_button > 0)
    gtk_window_begin_move_drag(w.window, w.press_button, static_cast<int>(w.press_root_x),
                               static_cast<int>(w.press_root_y), w.press_time);
  answer(true, nullptr);
}

void set_fullscreen(HostWindow &w, const json &args, const HostAnswer &answer) {
  auto it = args.find("fullscreen");
  // The page must name the state it wants: a missing value, 1 or "true" is refused before the
  // window is touched.
  if (it == args.end() || !it->is_boolean()) return answer(false, json("fullscreen 需要 true 或 false"));
  set_window_fullscreen(w.window, it->get<bool>());
  answer(true, nullptr);
}

void is_maximized(HostWindow &w, const json &, const HostAnswer &answer) {
  // gboolean is an int; the comparison makes it a bool, so the page receives true or false and not
  // 1 or 0.
  answer(true, gtk_window_is_maximized(w.window) == TRUE);
}

void is_minimized(HostWindow &w, const json &, const HostAnswer &answer) {
  // A window that is not realized yet has no GdkWindow; its state then counts as 0 and it is
  // reported as not minimized.
  GdkWindow *gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  answer(true, (state & GDK_WINDOW_STATE_ICONIFIED) != 0);
}

void is_focused(HostWindow &w, const json &, const HostAnswer &answer) {
  answer(true, gtk_window_is_active(w.window) == TRUE);
}

void set_title(HostWindow &w, const json &args, const HostAnswer &answer) {
  gtk_window_set_title(w.window, text_arg(args, "title").c_str());
  answer(true, nullptr);
}

// ------------------------------------------------------------------ dialogs

void run_message_dialog(HostOpCall &call, const json &args, const HostAnswer &answer, bool ask) {
  // Shared by the plain message and the question. The answer goes out only after the dialog has
  // closed: null for a message, true or false for a question.
  const json options = object_arg(args, "options");
  // The text goes through "%s" because the function expects a printf format; passed directly, "up
  // 5%" would be read as a conversion.
  GtkWidget *dialog = gtk_message_dialog_new(parent_of(call), GTK_DIALOG_MODAL,
                                             message_type(options.value("kind", std::string("info"))),
                                             ask ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                             text_arg(args, "text").c_str());
  std::string title = options.value("title", std::string());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Only the Yes button gives true. Closing the dialog with Escape or its frame gives another
  // response and so counts as no.
  answer(true, ask ? json(response == GTK_RESPONSE_YES) : json(nullptr));
}

void dialog_message(HostOpCall &call, const json &args, const HostAnswer &answer) {
  run_message_dialog(call, args, answer, false);
}

void dialog_ask(HostOpCall &call, const json &args, const HostAnswer &answer) {
  run_message_dialog(call, args, answer, true);
}

template <bool save>
void dialog_file(HostOpCall &call, const json &args, const HostAnswer &answer) {
  auto chosen = run_file_dialog(parent_of(call), save, object_arg(args, "options"));
  // A cancelled dialog is a success with null, so the page can tell it from a failure.
  answer(true, chosen ? json(*chosen) : json(nullptr));
}

// ------------------------------------------------------------------ the opener

using OpenerCall = std::string (*)(const std::string &target);

// These three give the platform calls the exact OpenerCall signature that the opener template
// takes. By convention an empty result means success and any other text is the error shown to the
// page.
std::string open_url(const std::string &url) { return platform::open_url(url); }
std::string open_path(const std::string &path) { return platform::open_path(path); }
std::string reveal(const std::string &path) { return platform::reveal_in_folder(path); }

template <OpenerCall open, const char *key>
void opener(HostOpCall &, const json &args, const HostAnswer &answer) {
  std::string err = open(text_arg(args, key));
  err.empty() ? answer(true, nullptr) : answer(false, json(err));
}

// The argument names are named arrays because a string literal can't be a template argument.
constexpr char kUrl[] = "url";
constexpr char kPath[] = "path";

// For handlers that return without waiting for the user.
constexpr auto Now = HostOpMode::Now;
// A modal dialog runs a loop of its own: never inside WebKit's delivery callback.
constexpr auto AfterDelivery = HostOpMode::AfterDelivery;

// One row per operation of the script interface (src/host/native_api.js).
const Op kHostOps[] = {
    // events between windows
    {"event.emit", Now, shared_host_ops::emit<HostOpCall>},
    {"event.emitTo", Now, shared_host_ops::emit_to<HostOpCall>},
    // windows
    {"window.labels", Now, shared_host_ops::labels<HostOpCall>},
    {"window.exists", Now, shared_host_ops::exists<HostOpCall>},
    {"window.monitors", Now, window_monitors},
    {"window.create", Now, window_create},
    {"window.focus", Now, on_target<focus>},
    {"window.close", Now, on_target<close_window>},
    {"window.minimize", Now, on_target<minimize>},
    {"window.toggleMaximize", Now, on_target<toggle_maximize>},
    {"window.startDragging", Now, on_target<start_dragging>},
    {"window.setFullscreen", Now, on_target<set_fullscreen>},
    {"window.isMaximized", Now, on_target<is_maximized>},
    {"window.isMinimized", Now, on_target<is_minimized>},
    {"window.isFocused", Now, on_target<is_focused>},
    {"window.setTitle", Now, on_target<set_title>},
    // dialogs
    {"dialog.message", AfterDelivery, dialog_message},
    {"dialog.ask", AfterDelivery, dialog_ask},
    {"dialog.open", AfterDelivery, dialog_file<false>},
    {"dialog.save", AfterDelivery, dialog_file<true>},
    // the opener
    {"opener.openUrl", Now, opener<open_url, kUrl>},
    {"opener.openPath", Now, opener<open_path, kPath>},
    {"opener.revealItemInDir", Now, opener<reveal, kPath>},
    // desktop end-to-end tests only: refuses unless the test log is set
    {"test.log", Now, test_log},
};

}  // namespace

// The span points into a constant table that lasts as long as the process, so callers may keep it.
std::span<const HostOp<HostOpCall>> host_op_table() { return kHostOps; }

}  // namespace zolt::host
