// Full screen goes through the window manager (_NET_WM_STATE_FULLSCREEN). A bare X server, or a
// manager that lacks the hint, never acts on that request and the window would keep its size, so
// then the window is laid over its monitor by hand and its old place is kept to go back to.
#include "host/window_fullscreen.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace zolt::host {
namespace {

constexpr char kSavedPlace[] = "zolt-fullscreen-place";

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
};

bool manager_does_fullscreen(GtkWindow *window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen *screen = gtk_window_get_screen(window);
  if (screen && GDK_IS_X11_SCREEN(screen))
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")) == TRUE;
#endif
  (void)window;
  return true;
}

GdkMonitor *monitor_of(GtkWindow *window) {
  GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow *gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor *m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!m) m = gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return m;
}

void cover_monitor(GtkWindow *window) {
  GdkMonitor *m = monitor_of(window);
  if (!m) return;
  if (!g_object_get_data(G_OBJECT(window), kSavedPlace)) {
    auto *place = new Place;
    gtk_window_get_position(window, &place->x, &place->y);
    gtk_window_get_size(window, &place->width, &place->height);
    g_object_set_data_full(G_OBJECT(window), kSavedPlace, place, [](gpointer p) { delete static_cast<Place *>(p); });
  }
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  gtk_window_move(window, r.x, r.y);
  gtk_window_resize(window, r.width, r.height);
}

void restore_place(GtkWindow *window) {
  auto *place = static_cast<Place *>(g_object_get_data(G_OBJECT(window), kSavedPlace));
  if (!place) return;
  gtk_window_move(window, place->x, place->y);
  gtk_window_resize(window, place->width, place->height);
  g_object_set_data(G_OBJECT(window), kSavedPlace, nullptr);
}

}  // namespace

void set_window_fullscreen(GtkWindow *window, bool on) {
  if (on) gtk_window_fullscreen(window);
  else gtk_window_unfullscreen(window);
  if (manager_does_fullscreen(window)) return;
  if (on) cover_monitor(window);
  else restore_place(window);
}

}  // namespace zolt::host
