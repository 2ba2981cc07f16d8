/*
 * Checks a real start of the application from inside and leaves the result in a folder. The first
 * finished load of the main window sends one command through the page's script interface and
 * starts polling the page's state. Once the page is ready, or the wait is over, the state is
 * written to state.json, a snapshot is saved as screenshot.png and the page is asked to close its
 * window. The steps are chained by asynchronous callbacks that share one Probe, and the load
 * signal must be connected before the document is loaded.
 */
#include "host/smoke_probe.h"

#include "app/trace.h"

#include <fstream>

namespace zolt::host {
namespace {

// Holds the window's label, not its pointer: each step looks the window up again, and the chain
// ends quietly if it has been closed in between.
struct Probe {
  DesktopHost *host;
  std::string label;
  std::filesystem::path dir;
  int polls = 0;
  bool started = false;
};

constexpr const char *kStateScript =
    "JSON.stringify({appReady: window.__appReady === true,"
    " bootSlow: document.documentElement.classList.contains('zolt-boot-slow') ||"
    " document.body.classList.contains('zolt-boot-slow'),"
    " hasNative: typeof window.__ZOLT_NATIVE__ === 'object', title: document.title, href: location.href,"
    " versionSeen: window.__zoltSmokeVersion || null, timing: (function () {"
    // The page's navigation start, main document ready (DOMContentLoaded handled), load end and
    // first contentful paint, as epoch milliseconds: what the start-up benchmark reads.
    "  var nav = performance.getEntriesByType('navigation')[0] || {};"
    "  var paint = performance.getEntriesByName('first-contentful-paint')[0];"
    "  var at = function (t) { return t > 0 ? performance.timeOrigin + t : null; };"
    "  return {navigationStart: performance.timeOrigin, ready: at(nav.domContentLoadedEventEnd),"
    "   loaded: at(nav.loadEventEnd), firstPaint: paint ? at(paint.startTime) : null};"
    " })()})";

// The probe's own round trip through the document's script interface, so the check covers the whole
// road (page, message handler, command table, reply) even when the page itself has not called yet.
constexpr const char *kProbeInvoke =
    "window.__ZOLT_NATIVE__ && window.__ZOLT_NATIVE__.invoke('get_app_version', {})"
    ".then(function (v) { window.__zoltSmokeVersion = v.version; });";

// The state goes to disk before the snapshot is asked for, so it is there even when the snapshot
// fails.
void finish(Probe *probe, const std::string &state) {
  HostWindow *w = probe->host->find_window(probe->label);
  if (!w) return;
  std::ofstream(probe->dir / "state.json") << state;
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        auto *probe = static_cast<Probe *>(data);
        GError *error = nullptr;
        cairo_surface_t *surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface) {
          cairo_surface_write_to_png(surface, (probe->dir / "screenshot.png").c_str());
          cairo_surface_destroy(surface);
        } else if (error) {
          write_stderr_line(std::string("[host] snapshot failed: ") + error->message);
          g_error_free(error);
        }
        const char *close = "window.__ZOLT_NATIVE__ && window.__ZOLT_NATIVE__.window.close();";
        // Asked for only after the image is written, since closing the window takes the view with
        // it.
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(source), close, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      },
      probe);
}

void poll(Probe *probe) {
  HostWindow *w = probe->host->find_window(probe->label);
  if (!w) return;
  webkit_web_view_evaluate_javascript(
      w->view, kStateScript, -1, nullptr, nullptr, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        auto *probe = static_cast<Probe *>(data);
        GError *error = nullptr;
        JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A failed script or an empty reply leaves "{}", which counts as not ready and leads to
        // another poll.
        std::string state = "{}";
        if (value) {
          g_autofree char *text = jsc_value_to_string(value);
          state = text ? text : "{}";
          g_object_unref(value);
        } else if (error) {
          g_error_free(error);
        }
        // With exceptions turned off, text that is not JSON gives a discarded value, and is_object
        // turns it away.
        json parsed = json::parse(state, nullptr, false);
        // Ready needs both the page's own flag and the version that the probe's command brought
        // back; versionSeen stays null until that reply has arrived.
        bool ready = parsed.is_object() && parsed.value("appReady", false) && !parsed.value("versionSeen", json()).is_null();
        // Give up waiting after 30 s: the state file then says the page never became ready.
        if (ready || ++probe->polls > 120) {
          json out = parsed.is_object() ? parsed : json::object();
          // Counted by the host, so it can be compared with what the page says about itself.
          out["commandsReceived"] = probe->host->commands_received();
          finish(probe, out.dump());
          return;
        }
        // The next poll is set only after this reply, so two state scripts never overlap. The
        // first poll runs at once and the 121st gives up, after 120 waits of 250 ms, which is 30 s
        // plus the time the scripts took.
        g_timeout_add(250, [](gpointer p) -> gboolean {
          poll(static_cast<Probe *>(p));
          return G_SOURCE_REMOVE;
        }, probe);
      },
      probe);
}

}  // namespace

void start_smoke_probe(DesktopHost &host, HostWindow *main_window, const std::filesystem::path &dir) {
  std::error_code ec;
  // The error code form keeps a folder that can't be created from throwing during start-up.
  std::filesystem::create_directories(dir, ec);
  auto *probe = new Probe{&host, main_window->label, dir};  // lives until the process ends
  g_signal_connect(main_window->view, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer data) {
                     auto *probe = static_cast<Probe *>(data);
                     // The signal fires for every stage of a load and again for each reload; the
                     // flag lets only the first finished load start the chain.
                     if (event != WEBKIT_LOAD_FINISHED || probe->started) return;
                     probe->started = true;
                     HostWindow *w = probe->host->find_window(probe->label);
                     // Sent ahead of the first poll, but its reply comes later, so a following
                     // poll usually sees it.
                     if (w) webkit_web_view_evaluate_javascript(w->view, kProbeInvoke, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                     poll(probe);
                   }),
                   probe);
}

}  // namespace zolt::host
