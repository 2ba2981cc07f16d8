/*
 * Builds the object of preset addresses by walking kChatPresetIds, and answers straight from the
 * command body, since it only reads settings.
 */
#include "assist/preset_bases_command.h"

#include "app/settings.h"
#include "assist/service_fetch.h"

#include <string>

namespace zolt::assist {

std::string preset_base_setting(std::string_view id) { return "ai." + std::string(id) + ".base_url"; }

json preset_bases() {
  json out = json::object();
  for (std::string_view id : kChatPresetIds) {
    // A setting that service_base turns down adds no member, so the id is absent rather than null.
    if (auto base = service_base(setting_or(preset_base_setting(id), ""))) out[std::string(id)] = *base;
  }
  return out;
}

Prepared prepare_ai_preset_bases(AppContext &, const json &) {
  // Takes nothing: the addresses are settings, never the page's.
  return CommandBody([](Responder reply) { reply.resolve(preset_bases()); });
}

}  // namespace zolt::assist
