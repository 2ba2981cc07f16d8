// The WebKitGTK desktop host: windows, the app scheme, the script interface, and the run loop's
// events handed to the core. It translates only; the rules live in the core.
#pragma once

#include "app/app_config.h"
#include "app/app_context.h"
#include "app/dispatcher.h"
#include "app/host_op.h"
#include "app/web_process_recovery.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::host {

struct HostWindow {
  std::string label;
  GtkWindow *window = nullptr;
  WebKitWebView *view = nullptr;
  WebKitUserContentManager *content = nullptr;
  // The last button press inside the page: moving a frameless window needs its position and time.
  int press_button = 0;
  double press_root_x = 0, press_root_y = 0;
  guint32 press_time = 0;
  // The document last asked for: what comes back when the page's web process ends.
  std::string document_uri;
  WebProcessRecovery recovery;
  // Set when a reload after a lost web process starts; the reloaded document is told once its own
  // load has committed and finished (a late end of the lost load does not count).
  std::optional<std::string> reload_notice;
  bool reload_committed = false;
  GtkWidget *ask_dialog = nullptr;  // the trader's choice after a repeated loss, while it is open
};

class DesktopHost;

// What a host operation works on: this host, the window that asked (nullptr once it is gone)
// and the core.
struct HostOpCall {
  DesktopHost &host;
  HostWindow *from;
  AppContext &app;
};

// The desktop's host operations, one row a name.
std::span<const HostOp<HostOpCall>> host_op_table();

class DesktopHost : public AppHost {
 public:
  DesktopHost();
  ~DesktopHost() override;

  void attach(AppContext &app, Dispatcher &dispatcher);

  // AppHost, callable from any thread.
  void emit(const std::string &event, const json &payload) override;
  void emit_to(const std::string &label, const std::string &event, const json &payload) override;
  std::vector<std::string> window_labels() override;
  bool set_window_icon(const std::string &label, const RgbaImage &icon) override;
  void request_exit(int code) override;
  std::filesystem::path resource_dir() override;

  // Window thread only. A config with an empty document creates the window without loading one.
  HostWindow *create_window(const WindowConfig &config);
  void load_document(HostWindow *w, const std::string &document);
  HostWindow *find_window(const std::string &label);
  void run();  // until exit; returns the exit code
  int exit_code() const { return exit_code_; }
  bool exiting() const { return exit_requested_; }
  // Commands (not host operations) received from pages so far.
  int commands_received() const { return commands_received_; }

  // Handlers the GTK callbacks reach.
  void on_script_message(HostWindow *w, std::string_view text, WebKitScriptMessageReply *reply, JSCContext *ctx);
  void on_window_destroyed(HostWindow *w);
  void on_window_event(HostWindow *w);
  WebKitWebContext *web_context() const { return context_; }

 private:
  void flush_events();

  AppContext *app_ = nullptr;
  Dispatcher *dispatcher_ = nullptr;
  WebKitWebContext *context_ = nullptr;
  std::map<std::string, std::unique_ptr<HostWindow>> windows_;
  std::vector<std::unique_ptr<HostWindow>> closed_;  // kept until the loop ends: late callbacks may name them

  std::mutex events_mu_;
  // (target label or empty for all, "[event, payload]" as JSON text)
  std::vector<std::pair<std::string, std::string>> pending_events_;
  bool flush_scheduled_ = false;

  std::mutex labels_mu_;
  std::vector<std::string> labels_;  // mirror of windows_ for other threads

  GMainLoop *loop_ = nullptr;
  int exit_code_ = 0;
  bool exit_requested_ = false;
  int commands_received_ = 0;
};

// The scheme handler: serves the built-in web root (or a folder, in development) under zolt://app/.
void register_app_scheme(WebKitWebContext *context);

}  // namespace zolt::host
