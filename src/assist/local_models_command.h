// ai_local_models: the chat models the user ticked in the local model service, with each key sealed
// in the secret store under "ai.relay.<name>" and the list returned without keys.
#pragma once

#include "app/command.h"
#include "assist/service_fetch.h"

#include <optional>
#include <string>
#include <vector>

namespace zolt::assist {

inline constexpr const char *kLocalModelsDown = "本机模型服务未连接";
inline constexpr const char *kDefaultLocalModelBases = "http://127.0.0.1:8383,http://127.0.0.1:8787";

struct LocalModel {
  std::string name, base_url, model, api_key;
  std::optional<double> temperature;
};

// The usable entries of a reply's `models`: name, baseUrl, model and apiKey each a non-blank text
// (trimmed), the name fit for a secret name; a later entry repeating a name is dropped, since its
// key would replace the first one's.
std::vector<LocalModel> usable_local_models(const json &models);

// The list from the first base of the setting "ai.local_models" that answers with
// {success: true, models: [at least one]}, its keys sealed; each entry {name, baseUrl, model,
// temperature, keyName}. Fails with kLocalModelsDown, or with the store's error.
Result<json> run_local_models(const ServiceLimits &limits, const std::function<bool()> &keep_going);
Prepared prepare_ai_local_models(AppContext &app, const json &args);

}  // namespace zolt::assist
