#include "app/setup.h"

namespace zolt {

bool setup_app(AppContext &app) {
  // Each area adds its step here, in this order: the bridge writer, the bridge object and login
  // registry, the watchdog, the bridge state; the news state; the window icon on every window.
  return true;
}

}  // namespace zolt
