// The floor of the memory benchmark: a bare WebKitGTK window, the terminal's size, that serves a
// folder under a scheme of its own and shows its index.html (there, one chart) until it is ended.
// When the page has loaded it prints "loaded" and its own process id, so the benchmark knows
// when to start the clock and whose processes to count. It shares no code with the terminal.
//
//   zolt_webkit_memory_floor PAGE_DIR
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

std::string page_dir;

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

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("loaded %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PAGE_DIR\n", argv[0]);
    return 2;
  }
  page_dir = argv[1];
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  auto *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "floor://page/index.html");
  gtk_main();
  return 0;
}
