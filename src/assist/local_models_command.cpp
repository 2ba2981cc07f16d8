/*
 * Fetches the model list from a local service, moves each key into the secret store and returns
 * entries that name their key instead of holding it. The command body calls run_local_models,
 * which takes a reply that is_model_list accepts, filters it through usable_local_models and
 * stores the keys. The filter and the store step both use relay_key_name, so the name that was
 * checked is the name the key is stored under.
 */
#include "assist/local_models_command.h"

#include "app/network_pool.h"
#include "app/settings.h"
#include "app/unicode_text.h"
#include "assist/secret_store.h"

#include <cmath>
#include <set>

namespace zolt::assist {
namespace {

std::string relay_key_name(const std::string &model_name) { return "ai.relay." + model_name; }

// Missing, non-string and blank members all come back empty, so the caller needs one empty() test
// per field.
std::string field_text(const json &entry, const char *key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return {};
  return text::trim(it->get<std::string>());
}

bool is_model_list(const json &reply) {
  if (!reply.is_object()) return false;
  auto success = reply.find("success");
  auto models = reply.find("models");
  return success != reply.end() && *success == true && models != reply.end() && models->is_array() &&
         !models->empty();
}

}  // namespace

std::vector<LocalModel> usable_local_models(const json &models) {
  std::vector<LocalModel> out;
  if (!models.is_array()) return out;
  std::set<std::string> seen;
  for (const auto &entry : models) {
    if (!entry.is_object()) continue;
    LocalModel m{field_text(entry, "name"), field_text(entry, "baseUrl"), field_text(entry, "model"),
                 field_text(entry, "apiKey"), std::nullopt};
    if (m.name.empty() || m.base_url.empty() || m.model.empty() || m.api_key.empty()) continue;
    // The name is claimed last, so an incomplete entry does not shut out a later complete one with
    // the same name.
    if (!valid_secret_name(relay_key_name(m.name)) || !seen.insert(m.name).second) continue;
    auto t = entry.find("temperature");
    // A missing or non-numeric temperature keeps the entry and leaves the value unset; the list
    // then shows null.
    if (t != entry.end() && t->is_number() && std::isfinite(t->get<double>())) m.temperature = t->get<double>();
    out.push_back(std::move(m));
  }
  return out;
}

Result<json> run_local_models(const ServiceLimits &limits, const std::function<bool()> &keep_going) {
  ServiceGet get;
  get.path_and_query = "/api/local/ai-models";
  get.require_json_type = false;
  get.accept = is_model_list;
  auto reply = fetch_first_json(service_bases(setting_or("ai.local_models", kDefaultLocalModelBases)), get,
                                limits, keep_going);
  if (!reply) return Failure{kLocalModelsDown};

  json list = json::array();
  for (const auto &m : usable_local_models((*reply)["models"])) {
    const std::string key_name = relay_key_name(m.name);
    // Stored before the entry is listed, so each keyName returned has had its key stored. The
    // first failure ends the call without a list.
    if (auto sealed = secret_put(key_name, m.api_key); !sealed.ok()) return sealed.failure();
    list.push_back({{"name", m.name},
                    {"baseUrl", m.base_url},
                    {"model", m.model},
                    {"temperature", m.temperature ? json(*m.temperature) : json(nullptr)},
                    {"keyName", key_name}});
  }
  return json{{"models", std::move(list)}};
}

Prepared prepare_ai_local_models(AppContext &app, const json &args) {
  (void)args;  // takes nothing: the addresses are settings, never the page's
  return network_body(app, [](Responder reply, const NetworkPool &pool) {
    // Lets the fetch stop early once the pool starts closing.
    auto result = run_local_models(ServiceLimits{}, [&pool] { return !pool.closing(); });
    if (result.ok())
      reply.resolve(result.value());
    else
      reply.reject(result.error());
  });
}

}  // namespace zolt::assist
