// Allowed: the host includes itself; a GLib header is not the OS's.
#include "host/run_app.h"
#include <glib-unix.h>
#include <csignal>
