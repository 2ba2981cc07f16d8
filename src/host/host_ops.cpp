// The script interface's own operations (events between windows, window control, dialogs, the
// opener), answered on the window thread.
#include "app/app_config.h"
#include "app/run_events.h"
#include "app/trace.h"
#include "host/desktop_host.h"
#include "platform/opener.h"

namespace zolt::host {
namespace {

std::string text_arg(const json &args, const char *key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

GtkMessageType message_type(const std::string &kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// A document path of the app for a new window; another origin is never loaded in an app window.
std::optional<std::string> app_document(const std::string &url) {
  std::string path = url;
  if (path.rfind("zolt://app/", 0) == 0) path = path.substr(11);
  if (path.find("://") != std::string::npos || path.rfind("//", 0) == 0 || path.find(':') < path.find('/'))
    return std::nullopt;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return path.empty() ? std::string("index.html") : path;
}

std::optional<std::string> run_file_dialog(GtkWindow *parent, bool save, const json &options) {
  GtkFileChooserNative *chooser = gtk_file_chooser_native_new(
      text_arg(options, "title").empty() ? (save ? "保存" : "打开") : text_arg(options, "title").c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    std::string name = text_arg(options, "defaultPath");
    if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  }
  if (auto f = options.find("filters"); f != options.end() && f->is_array()) {
    for (const auto &filter : *f) {
      GtkFileFilter *ff = gtk_file_filter_new();
      gtk_file_filter_set_name(ff, filter.value("name", std::string("文件")).c_str());
      for (const auto &ext : filter.value("extensions", json::array()))
        if (ext.is_string()) gtk_file_filter_add_pattern(ff, ("*." + ext.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), ff);
    }
  }
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    g_autofree char *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (file) chosen = file;
  }
  g_object_unref(chooser);
  return chosen;
}

}  // namespace

void DesktopHost::run_op(HostWindow *from, const std::string &op, const json &args,
                         const std::function<void(bool, const json &)> &answer) {
  auto target = [&]() -> HostWindow * {
    std::string label = text_arg(args, "label");
    return label.empty() ? from : find_window(label);
  };
  if (op == "event.emit") {
    emit(text_arg(args, "event"), args.value("payload", json()));
    return answer(true, nullptr);
  }
  if (op == "event.emitTo") {
    emit_to(text_arg(args, "label"), text_arg(args, "event"), args.value("payload", json()));
    return answer(true, nullptr);
  }
  if (op == "window.labels") return answer(true, window_labels());
  if (op == "window.exists") return answer(true, find_window(text_arg(args, "label")) != nullptr);
  if (op == "window.monitors") {
    GdkDisplay *display = gdk_display_get_default();
    json list = json::array();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor *m = gdk_display_get_monitor(display, i);
      GdkRectangle r;
      gdk_monitor_get_geometry(m, &r);
      list.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height},
                      {"scale", gdk_monitor_get_scale_factor(m)}, {"primary", gdk_monitor_is_primary(m) == TRUE}});
    }
    return answer(true, list);
  }
  if (op == "window.create") {
    std::string label = text_arg(args, "label");
    const json options = args.value("options", json::object());
    if (!is_chart_window_label(label)) return answer(false, json("窗口标签必须以 chart- 开头"));
    if (find_window(label)) return answer(false, json("窗口已存在: " + label));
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
    HostWindow *w = create_window(config);
    if (!w) return answer(false, json("无法创建窗口"));
    if (options.contains("x") && options.contains("y") && options["x"].is_number() && options["y"].is_number())
      gtk_window_move(w->window, options["x"].get<int>(), options["y"].get<int>());
    on_run_event(*app_, {RunEvent::Kind::WindowOther, std::nullopt, label});
    return answer(true, label);
  }
  if (op.rfind("window.", 0) == 0) {
    HostWindow *w = target();
    if (!w) return answer(false, json("窗口不存在"));
    GdkWindow *gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    if (op == "window.focus") { gtk_window_present(w->window); return answer(true, nullptr); }
    if (op == "window.close") {
      // Answer first: closing destroys the page that is waiting for the answer.
      answer(true, nullptr);
      gtk_widget_destroy(GTK_WIDGET(w->window));
      return;
    }
    if (op == "window.minimize") { gtk_window_iconify(w->window); return answer(true, nullptr); }
    if (op == "window.toggleMaximize") {
      if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
      else gtk_window_maximize(w->window);
      return answer(true, nullptr);
    }
    if (op == "window.startDragging") {
      if (w->press_button > 0)
        gtk_window_begin_move_drag(w->window, w->press_button, static_cast<int>(w->press_root_x),
                                   static_cast<int>(w->press_root_y), w->press_time);
      return answer(true, nullptr);
    }
    if (op == "window.isMaximized") return answer(true, gtk_window_is_maximized(w->window) == TRUE);
    if (op == "window.isMinimized") return answer(true, (state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (op == "window.isFocused") return answer(true, gtk_window_is_active(w->window) == TRUE);
    if (op == "window.setTitle") {
      gtk_window_set_title(w->window, text_arg(args, "title").c_str());
      return answer(true, nullptr);
    }
  }
  if (op == "dialog.message" || op == "dialog.ask") {
    const json options = args.value("options", json::object());
    bool ask = op == "dialog.ask";
    GtkWidget *dialog = gtk_message_dialog_new(from ? from->window : nullptr, GTK_DIALOG_MODAL,
                                               message_type(options.value("kind", std::string("info"))),
                                               ask ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                               text_arg(args, "text").c_str());
    std::string title = options.value("title", std::string());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer(true, ask ? json(response == GTK_RESPONSE_YES) : json(nullptr));
  }
  if (op == "dialog.open" || op == "dialog.save") {
    auto chosen = run_file_dialog(from ? from->window : nullptr, op == "dialog.save", args.value("options", json::object()));
    return answer(true, chosen ? json(*chosen) : json(nullptr));
  }
  if (op == "opener.openUrl" || op == "opener.openPath" || op == "opener.revealItemInDir") {
    std::string err = op == "opener.openUrl"    ? platform::open_url(text_arg(args, "url"))
                      : op == "opener.openPath" ? platform::open_path(text_arg(args, "path"))
                                                : platform::reveal_in_folder(text_arg(args, "path"));
    return err.empty() ? answer(true, nullptr) : answer(false, json(err));
  }
  answer(false, json("unknown host operation: " + op));
}

}  // namespace zolt::host
