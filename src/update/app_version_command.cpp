/*
 * Answers with the built-in version and product name, ignoring its arguments; version and semver
 * carry the same value.
 */
#include "update/app_version_command.h"

#include "app/app_config.h"

namespace zolt {

json app_version_info() {
  return {{"version", kAppVersion}, {"semver", kAppVersion}, {"name", kProductName}};
}

Prepared prepare_get_app_version(AppContext &, const json &) {
  return CommandBody([](Responder reply) { reply.resolve(app_version_info()); });
}

}  // namespace zolt
