/*
 * Finds a login's access points by searching the directory with one keyword after another until a
 * matching row has some. Each search goes through the shared cache, so repeated logins to a server
 * seldom query again within its lifetime. The blocking form runs the same work on a thread of its
 * own and turns an exception into an empty optional.
 */
#include "accounts/endpoint_resolution.h"

#include "accounts/broker_matching.h"
#include "app/trace.h"
#include "app/unicode_text.h"

#include <thread>

namespace zolt::accounts {

std::string login_search_market(std::string_view platform) {
  if (platform == "MT4" || platform == "MT5") return std::string(platform);
  return "all";
}

std::vector<std::string> resolve_server_endpoints(std::string_view server, std::string_view platform,
                                                  std::string_view broker, BrokerSearchCache &cache) {
  const std::string market = login_search_market(platform);
  const std::string server_trimmed = text::trim(server);
  const std::string broker_trimmed = text::trim(broker);
  // Both lists whole, one after the other: a keyword may come twice and then costs nothing the second time.
  std::vector<std::string> keywords = broker_name_keys(server_trimmed);
  if (!broker_trimmed.empty())
    for (std::string &k : broker_name_keys(broker_trimmed)) keywords.push_back(std::move(k));

  for (const std::string &keyword : keywords) {
    BrokerSearchReply found = search_brokers_online(keyword, market, cache);
    // Rows are matched against the server name even when the keyword came from the broker name.
    // The platform is passed as given: "mt5" searches the market "all", yet only MT5 rows can be
    // picked.
    std::optional<BrokerRow> row = search_broker_candidates(found.rows, server_trimmed, platform);
    // A matching row without access points does not end the search; a later keyword may find one
    // that has them.
    if (!row || row->access.empty()) continue;
    write_stderr_line("[broker-search] matched " + escape_for_line(row->platform) + " " +
                      escape_for_line(row->server_name) + " -> " + std::to_string(row->access.size()) +
                      " endpoints");
    return row->access;
  }
  return {};
}

std::optional<std::vector<std::string>> run_endpoint_resolution_blocking(std::string_view server,
                                                                         std::string_view platform,
                                                                         std::string_view broker) {
  std::optional<std::vector<std::string>> result;
  // Capturing by reference is sound because the join below comes before the arguments and the
  // result go out of scope.
  std::thread worker([&] {
    // An exception leaving a thread's function would end the process, so it is caught inside the
    // worker. An empty list means nothing was found, while nullopt means the work failed.
    try {
      result = resolve_server_endpoints(server, platform, broker);
    } catch (...) {
      result.reset();  // the login keeps what it had
    }
  });
  worker.join();
  return result;
}

}  // namespace zolt::accounts
