// Allowed: the wiring includes the wiring and the host.
#include "host/run_app.h"
#include "wiring/setup.h"
