// broker_search_online: the login dialog's search of the online broker directory.
#pragma once

#include "app/command.h"

namespace zolt::accounts {

// "MT4" and "MT5" (that exact case) search one platform; anything else, or nothing, both.
std::string search_market_of(std::string_view platform_filter);

Prepared prepare_broker_search_online(AppContext &app, const json &args);

}  // namespace zolt::accounts
