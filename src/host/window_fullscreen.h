// Full screen for an app window, with or without a window manager that does it.
#pragma once

#include <gtk/gtk.h>

namespace zolt::host {

// Puts the window over its whole monitor (on) or back where it was (off).
void set_window_fullscreen(GtkWindow *window, bool on);

}  // namespace zolt::host
