// A login's server name resolved to the access points of its directory row.
#pragma once

#include "accounts/broker_search.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::accounts {

// The directory market a login's platform searches: "MT4" or "MT5" exactly, else "all".
std::string login_search_market(std::string_view platform);

// Tries the keywords of the server name, then of the broker name, through the cached search and
// returns the access points ("host:port") of the first row picked that has any; empty when none.
// Blocks on the directory queries (none when cached).
std::vector<std::string> resolve_server_endpoints(std::string_view server, std::string_view platform,
                                                  std::string_view broker,
                                                  BrokerSearchCache &cache = broker_search_cache());

// The reconnect's resolver: resolve_server_endpoints run to its end on a thread of its own, which
// the caller waits for. nullopt when that thread failed; the login then stays as it was.
std::optional<std::vector<std::string>> run_endpoint_resolution_blocking(std::string_view server,
                                                                         std::string_view platform,
                                                                         std::string_view broker);

}  // namespace zolt::accounts
