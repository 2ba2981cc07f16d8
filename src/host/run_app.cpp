#include "host/run_app.h"

#include "app/app_config.h"
#include "app/panic.h"
#include "app/run_events.h"
#include "app/runtime.h"
#include "app/settings.h"
#include "app/trace.h"
#include "host/desktop_host.h"
#include "host/smoke_probe.h"
#include "platform/process.h"
#include "platform/stack_thread.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

namespace zolt::host {
namespace {

struct BuiltConfig {
  WindowConfig main_window;
  bool ok = false;
};

// The configuration is built on a thread of its own with an 8 MiB stack while this one waits.
BuiltConfig build_config() {
  BuiltConfig built;
  bool started = platform::run_with_stack(8u << 20, [&built] {
    try {
      built.main_window = main_window_config();
      built.ok = true;
    } catch (const std::exception &e) {
      write_stderr_line(std::string("error while building the application configuration: ") + e.what());
    }
  });
  if (!started) panic("unable to create thread with 8MiB stack");
  if (!built.ok) std::exit(101);
  return built;
}

}  // namespace

int run_app(int argc, char **argv, const AppParts &parts) {
  platform::ignore_sigpipe();
  if (!gtk_init_check(&argc, &argv)) panic("error while building the application: cannot open the display");

  BuiltConfig config = build_config();
  Runtime runtime;
  DesktopHost host;
  AppContext app{host, runtime, {}};
  Dispatcher dispatcher(app, parts.commands);
  host.attach(app, dispatcher);

  // The main window exists before setup, but its document loads only once setup has registered the
  // shared state that its first commands use.
  WindowConfig main_config = config.main_window;
  std::string document = main_config.document;
  main_config.document.clear();
  HostWindow *main_window = host.create_window(main_config);
  if (!main_window) panic("error while building the application: cannot create the main window");
  if (!parts.setup(app)) panic("error while building the application: setup failed");
  if (auto smoke = setting("host.smoke_dir")) start_smoke_probe(host, main_window, *smoke);
  host.load_document(main_window, document);

  // A polite stop from the desktop session ends the loop the same way as closing the window.
  auto on_stop = +[](gpointer h) -> gboolean {
    static_cast<DesktopHost *>(h)->request_exit(0);
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, on_stop, &host);
  g_unix_signal_add(SIGINT, on_stop, &host);

  host.run();
  on_run_event(app, {RunEvent::Kind::Exit, std::nullopt, ""});
  runtime.shutdown();
  return host.exit_code();
}

}  // namespace zolt::host
