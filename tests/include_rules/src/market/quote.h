// Breaks each rule once: an area that includes the wiring, the host and an OS header.
#include "app/json.h"
#include "wiring/setup.h"
#include "host/run_app.h"
#include <sys/stat.h>
#include <cstdio>
