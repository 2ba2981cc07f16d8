// get_app_version: the running version from the built-in configuration.
#pragma once

#include "app/command.h"

namespace zolt {

json app_version_info();
Prepared prepare_get_app_version(AppContext &app, const json &args);

}  // namespace zolt
