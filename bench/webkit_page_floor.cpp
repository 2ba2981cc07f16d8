// The floor of the start-up, memory and idle benchmarks: a bare WebKitGTK window, the terminal's
// size, that serves a folder under a scheme of its own and loads its index.html, as the terminal
// loads its web root. It shares no code with the terminal.
//
//   zolt_webkit_page_floor --timing PAGE_DIR   once the page has loaded, print its own timings
//                                              (epoch milliseconds, read from the same performance
//                                              entries the terminal's smoke probe reads) and exit
//   zolt_webkit_page_floor PAGE_DIR            once the page has loaded, print "loaded" and the
//                                              process id (so a benchmark knows when to start its
//                                              clock and whose processes to count), then show the
//                                              page until the window is closed or the process ended
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string page_dir;

// The page's navigation start, main document ready (DOMContentLoaded handled), load end and first
// contentful paint, as epoch milliseconds; a figure the engine does not give is null.
constexpr const char *kTimingScript =
    "(function () {"
    " var nav = performance.getEntriesByType('navigation')[0] || {};"
    " var paint = performance.getEntriesByName('first-contentful-paint')[0];"
    " var at = function (t) { return t > 0 ? performance.timeOrigin + t : null; };"
    " return JSON.stringify({navigationStart: performance.timeOrigin, ready: at(nav.domContentLoadedEventEnd),"
    " loaded: at(nav.loadEventEnd), firstPaint: paint ? at(paint.startTime) : null});"
    "})()";

void serve(WebKitURISchemeRequest *request, gpointer) {
  const char *path = webkit_uri_scheme_request_get_path(request);
  std::string file = page_dir + (path && path[1] ? path : "/index.html");
  gchar *body = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &body, &size, nullptr)) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const bool script = g_str_has_suffix(file.c_str(), ".js");
  GInputStream *stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   script ? "text/javascript" : "text/html");
  g_object_unref(stream);
}

// The first paint is recorded a little after the load ends: ask again until it is there (20 ms
// apart, for 2 s at most), as the terminal's probe reads it once the page is ready.
int polls = 0;

void poll_timing(WebKitWebView *view);

void on_timing(GObject *source, GAsyncResult *result, gpointer) {
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  g_autofree char *text = value ? jsc_value_to_string(value) : nullptr;
  if (value) g_object_unref(value);
  const bool painted = text && !g_strrstr(text, "\"firstPaint\":null");
  if (!painted && ++polls < 100) {
    g_timeout_add(20, [](gpointer view) -> gboolean {
      poll_timing(WEBKIT_WEB_VIEW(view));
      return G_SOURCE_REMOVE;
    }, source);
    return;
  }
  std::printf("%s\n", text ? text : "{}");
  std::fflush(stdout);
  gtk_main_quit();
}

void poll_timing(WebKitWebView *view) {
  webkit_web_view_evaluate_javascript(view, kTimingScript, -1, nullptr, nullptr, nullptr, on_timing, nullptr);
}

void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer timing) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (timing) return poll_timing(view);
  std::printf("loaded %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  const bool timing = argc == 3 && std::strcmp(argv[1], "--timing") == 0;
  if (argc != 2 && !timing) {
    std::fprintf(stderr, "usage: %s [--timing] PAGE_DIR\n", argv[0]);
    return 2;
  }
  page_dir = argv[argc - 1];
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  auto *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), timing ? view : nullptr);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "floor://page/index.html");
  gtk_main();
  return 0;
}
