// secret_put, secret_has, secret_delete: the interface saves, checks and clears the secrets of the
// assistants (chat keys, webhooks, the bot token). None of them ever answers with a value.
#pragma once

#include "app/command.h"

namespace zolt::assist {

// {name, value} -> {hint}; an empty value deletes.
Prepared prepare_secret_put(AppContext &app, const json &args);
// {name} -> {present, hint}
Prepared prepare_secret_has(AppContext &app, const json &args);
// {name} -> {deleted}: whether there was a secret to delete.
Prepared prepare_secret_delete(AppContext &app, const json &args);

}  // namespace zolt::assist
