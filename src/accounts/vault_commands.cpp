/*
 * Prepares the vault commands in two stages: the arguments are read at once, giving a rejection
 * when one is missing or not text, and the vault work is left to the returned body. Saving and
 * deleting also keep a trace guard inside the body; the check has none.
 */
#include "accounts/vault_commands.h"

#include "accounts/cred_vault.h"
#include "app/trace.h"
#include "platform/master_key.h"

#include <memory>

namespace zolt::accounts {
namespace {

constexpr std::string_view kSave = "cred_vault_save";
constexpr std::string_view kHas = "cred_vault_has";
constexpr std::string_view kDelete = "cred_vault_delete";

}  // namespace

Prepared prepare_cred_vault_save(AppContext &, const json &args) {
  ArgReader r(kSave, args);
  CredMeta meta;
  auto account_id = r.text("accountId");
  auto platform = r.text("platform");
  auto server = r.text("server");
  auto login = r.text("login");
  auto password = r.text("password");
  if (r.failed()) {
    if (password) platform::wipe_string(*password);
    return r.rejection();
  }
  meta = {*account_id, *platform, *server, *login};
  // Shared so that copies of the body hold one password, wiped once it is sealed.
  auto secret = std::make_shared<std::string>(*password);
  platform::wipe_string(*password);
  auto trace = std::make_shared<CommandTraceGuard>(kSave, meta.account_id);
  // Capturing the guard keeps it alive until the last copy of the body is gone.
  return CommandBody([meta = std::move(meta), secret, trace](Responder reply) {
    Status stored = cred_vault_store(meta, *secret);
    // Wiped before the result is looked at, so a failed store does not leave the password in this
    // string.
    platform::wipe_string(*secret);
    if (!stored.ok()) return reply.reject(stored.error());
    reply.resolve(true);
  });
}

Prepared prepare_cred_vault_has(AppContext &, const json &args) {
  ArgReader r(kHas, args);
  auto account_id = r.text("accountId");
  if (r.failed()) return r.rejection();
  return CommandBody([id = std::move(*account_id)](Responder reply) { reply.resolve(cred_vault_has(id)); });
}

Prepared prepare_cred_vault_delete(AppContext &, const json &args) {
  ArgReader r(kDelete, args);
  auto account_id = r.text("accountId");
  if (r.failed()) return r.rejection();
  auto trace = std::make_shared<CommandTraceGuard>(kDelete, *account_id);
  return CommandBody([id = std::move(*account_id), trace](Responder reply) {
    VaultDeleted deleted = cred_vault_remove(id);
    // Only a vault error rejects; otherwise the removal's own value is the answer.
    if (!deleted.ok()) return reply.reject(deleted.error());
    reply.resolve(deleted.value());
  });
}

}  // namespace zolt::accounts
