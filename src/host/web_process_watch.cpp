#include "host/web_process_watch.h"

#include "app/trace.h"

namespace zolt::host {
namespace {

// The native message cannot know the page's language (the page is gone), so it speaks the
// interface's first language and English.
constexpr const char *kAskTitle = "界面已停止 · Interface stopped";
constexpr const char *kAskText =
    "界面在一分钟内第二次意外停止。\nThe interface stopped unexpectedly twice within a minute.";
constexpr const char *kAskMainHint =
    "可以重新载入界面，或退出程序后重新启动。\nYou can reload the interface, or quit and start the terminal again.";
constexpr const char *kAskPopoutHint = "可以重新载入这个图表窗口，或将它关闭。\nYou can reload this chart window, or close it.";
constexpr const char *kReloadButton = "重新载入 / _Reload";
constexpr const char *kQuitButton = "退出程序 / _Quit";
constexpr const char *kCloseButton = "关闭窗口 / _Close";

// What one window's handlers need; lives as long as the view's signal connections.
struct Watch {
  DesktopHost *host;
  HostWindow *w;  // stays allocated until the loop ends, even once its window is gone
  WebProcessEnd end = WebProcessEnd::Crashed;  // the dialog's: the end it asks about
};

// The window, while it is still one of the host's live windows and the application goes on.
HostWindow *live(const Watch &watch) {
  if (watch.host->exiting()) return nullptr;
  HostWindow *w = watch.host->find_window(watch.w->label);
  return w == watch.w ? w : nullptr;
}

WebProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessEnd::MemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessEnd::Terminated;
    default: return WebProcessEnd::Crashed;
  }
}

// The page that was shown (a pop-out's address carries its chart's id), else the document the
// window was made with.
std::string reload_uri(const HostWindow &w) {
  const char *current = webkit_web_view_get_uri(w.view);
  if (current && g_str_has_prefix(current, "zolt://app/")) return current;
  return w.document_uri;
}

void reload(HostWindow &w, WebProcessEnd end, const std::string &uri) {
  w.reload_notice = std::string(web_process_end_name(end));
  w.reload_committed = false;
  webkit_web_view_load_uri(w.view, uri.c_str());
}

void on_ask_response(GtkDialog *dialog, gint response, gpointer data) {
  // Copied first: destroying the dialog below ends the connection that owns `data`.
  Watch watch = *static_cast<Watch *>(data);
  if (watch.w->ask_dialog == GTK_WIDGET(dialog)) watch.w->ask_dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  HostWindow *w = live(watch);
  if (!w) return;
  if (response == GTK_RESPONSE_CLOSE) {
    // As the window's own close button would: for the main window the exit lines and the bridge
    // shutdown follow as always; a pop-out closes alone.
    write_stderr_line("[host] window '" + escape_for_line(w->label) + "' closed at the user's choice");
    gtk_widget_destroy(GTK_WIDGET(w->window));
    return;
  }
  // Reload, and also a dialog dismissed without a choice: a blank window is never the outcome.
  std::string uri = reload_uri(*w);
  write_stderr_line("[host] window '" + escape_for_line(w->label) + "': reloading " + escape_for_line(uri) +
                    " at the user's choice");
  reload(*w, watch.end, uri);
}

void ask(const Watch &watch, HostWindow &w, WebProcessEnd end) {
  if (w.ask_dialog) return;
  bool main = w.label == "main";
  GtkWidget *dialog = gtk_message_dialog_new(w.window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", kAskText);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", main ? kAskMainHint : kAskPopoutHint);
  gtk_window_set_title(GTK_WINDOW(dialog), kAskTitle);
  gtk_dialog_add_button(GTK_DIALOG(dialog), main ? kQuitButton : kCloseButton, GTK_RESPONSE_CLOSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kReloadButton, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_ask_response), new Watch{watch.host, watch.w, end},
                        [](gpointer p, GClosure *) { delete static_cast<Watch *>(p); }, GConnectFlags(0));
  w.ask_dialog = dialog;
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_terminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto &watch = *static_cast<Watch *>(data);
  HostWindow *w = live(watch);
  if (!w || w->view != view) return;  // a window on its way out
  WebProcessEnd end = end_of(reason);
  RecoveryStep step = w->recovery.on_end(WebProcessRecovery::Clock::now());
  std::string uri = reload_uri(*w);
  write_stderr_line(web_process_end_line(w->label, end, step, uri));
  if (step == RecoveryStep::Reload) reload(*w, end, uri);
  else ask(watch, *w, end);
}

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
  auto &watch = *static_cast<Watch *>(data);
  HostWindow *w = live(watch);
  if (!w || !w->reload_notice) return;
  if (event == WEBKIT_LOAD_COMMITTED) w->reload_committed = true;
  if (event != WEBKIT_LOAD_FINISHED || !w->reload_committed) return;
  // The page's scripts have run by now, so its listener hears this.
  json payload = {{"reason", *w->reload_notice}};
  w->reload_notice.reset();
  w->reload_committed = false;
  watch.host->emit_to(w->label, std::string(kReloadedEvent), payload);
}

}  // namespace

void watch_web_process(DesktopHost &host, HostWindow *w) {
  auto forget = [](gpointer p, GClosure *) { delete static_cast<Watch *>(p); };
  g_signal_connect_data(w->view, "web-process-terminated", G_CALLBACK(on_terminated), new Watch{&host, w}, forget,
                        GConnectFlags(0));
  g_signal_connect_data(w->view, "load-changed", G_CALLBACK(on_load_changed), new Watch{&host, w}, forget,
                        GConnectFlags(0));
}

}  // namespace zolt::host
