// What the accounts area tells a reconnect: the password kept in the credential vault and the
// access points the broker directory gives the account's trade server.
#pragma once

#include "bridge/saved_login_source.h"

#include <memory>

namespace zolt::accounts {

std::shared_ptr<bridge::SavedLoginSource> vault_login_source();

}  // namespace zolt::accounts
