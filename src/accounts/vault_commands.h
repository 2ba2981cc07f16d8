// cred_vault_save, cred_vault_has, cred_vault_delete: the interface writes, checks and removes
// vault entries. None of them ever answers with a password.
#pragma once

#include "app/command.h"

namespace zolt::accounts {

Prepared prepare_cred_vault_save(AppContext &app, const json &args);
Prepared prepare_cred_vault_has(AppContext &app, const json &args);
Prepared prepare_cred_vault_delete(AppContext &app, const json &args);

}  // namespace zolt::accounts
