#include "assist/secret_commands.h"

#include "app/trace.h"
#include "assist/secret_store.h"
#include "platform/master_key.h"

#include <memory>

namespace zolt::assist {
namespace {

constexpr std::string_view kPut = "secret_put";
constexpr std::string_view kHas = "secret_has";
constexpr std::string_view kDelete = "secret_delete";

// The name, checked before the body runs: a refused name never touches the store.
Result<std::string> read_name(ArgReader &r) {
  auto name = r.text("name");
  if (r.failed()) return r.rejection();
  if (!valid_secret_name(*name)) return Failure{kBadSecretName};
  return std::move(*name);
}

}  // namespace

Prepared prepare_secret_put(AppContext &, const json &args) {
  ArgReader r(kPut, args);
  auto name = read_name(r);
  if (!name.ok()) return name.failure();
  auto value = r.text("value");
  if (r.failed()) {
    if (value) platform::wipe_string(*value);
    return r.rejection();
  }
  // Shared so that copies of the body hold one value, wiped once it is sealed.
  auto secret = std::make_shared<std::string>(*value);
  platform::wipe_string(*value);
  auto trace = std::make_shared<CommandTraceGuard>(kPut, name.value());
  return CommandBody([name = std::move(name).value(), secret, trace](Responder reply) {
    std::string hint = secret_hint(name, *secret);
    Status stored = secret_put(name, *secret);
    platform::wipe_string(*secret);
    if (!stored.ok()) return reply.reject(stored.error());
    reply.resolve(json{{"hint", hint}});
  });
}

Prepared prepare_secret_has(AppContext &, const json &args) {
  ArgReader r(kHas, args);
  auto name = read_name(r);
  if (!name.ok()) return name.failure();
  return CommandBody([name = std::move(name).value()](Responder reply) {
    std::optional<std::string> value = secret_get(name);
    // A file that no longer opens (another user's key, a damaged file) counts as there, without a
    // hint: saving again replaces it.
    const bool present = value || secret_has(name);
    std::string hint = value ? secret_hint(name, *value) : std::string();
    if (value) platform::wipe_string(*value);
    reply.resolve(json{{"present", present}, {"hint", hint}});
  });
}

Prepared prepare_secret_delete(AppContext &, const json &args) {
  ArgReader r(kDelete, args);
  auto name = read_name(r);
  if (!name.ok()) return name.failure();
  auto trace = std::make_shared<CommandTraceGuard>(kDelete, name.value());
  return CommandBody([name = std::move(name).value(), trace](Responder reply) {
    const bool was_there = secret_has(name);
    if (Status gone = secret_delete(name); !gone.ok()) return reply.reject(gone.error());
    reply.resolve(json{{"deleted", was_there}});
  });
}

}  // namespace zolt::assist
