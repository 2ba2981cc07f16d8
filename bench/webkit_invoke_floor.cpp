// The floor of the invoke benchmark: a bare WebKitGTK window whose message-with-reply handler
// answers every request at once with a fixed envelope, driven by the same benchmark page as the
// desktop host. It shares no code with the terminal; it measures what WebKit itself costs a call.
//
//   zolt_webkit_invoke_floor PAGE_URL   prints the page's result (its document title) and exits
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// The page's whole script interface: the request goes out as JSON text and the reply comes back
// as an {ok, value|error} envelope, as in the terminal.
constexpr const char *kShim = R"JS(
(function () {
  'use strict';
  var handler = window.webkit.messageHandlers.zolt;
  window.__ZOLT_NATIVE__ = {
    invoke: function (cmd, args) {
      return handler.postMessage(JSON.stringify({ cmd: String(cmd), args: args == null ? {} : args }))
        .then(function (text) {
          var reply = JSON.parse(text);
          if (reply.ok) return reply.value;
          throw reply.error;
        });
    }
  };
})();
)JS";

constexpr const char *kReply = R"({"ok":true,"value":{"version":"0.0.0","semver":"0.0.0","name":"floor"}})";

gboolean on_message(WebKitUserContentManager *, JSCValue *message, WebKitScriptMessageReply *reply, gpointer) {
  // Read the text as the terminal does, so the floor pays for the same copy out of the engine.
  g_autofree char *text = jsc_value_to_string(message);
  (void)text;
  JSCValue *value = jsc_value_new_string(jsc_value_get_context(message), kReply);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

void on_title(WebKitWebView *view, GParamSpec *, gpointer) {
  const char *title = webkit_web_view_get_title(view);
  if (!title || (title[0] != '{' && std::strncmp(title, "error", 5) != 0)) return;
  std::printf("%s\n", title);
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PAGE_URL\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "zolt", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::zolt", G_CALLBACK(on_message), nullptr);
  WebKitUserScript *script = webkit_user_script_new(kShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_main();
  return 0;
}
