/*
 * Turns the arguments of the search command into a body that runs the cached directory search and
 * resolves with its reply as JSON.
 */
#include "accounts/broker_search_command.h"

#include "accounts/broker_search.h"
#include "app/trace.h"

#include <memory>

namespace zolt::accounts {
namespace {

constexpr std::string_view kName = "broker_search_online";

}  // namespace

std::string search_market_of(std::string_view platform_filter) {
  if (platform_filter == "MT4" || platform_filter == "MT5") return std::string(platform_filter);
  return "all";
}

// Arguments are checked here, before a body exists, so a bad call is rejected without a search.
// The trace gets the company before it is moved into the body, which then shares the guard and
// keeps it alive.
Prepared prepare_broker_search_online(AppContext &, const json &args) {
  ArgReader r(kName, args);
  auto company = r.text("company");
  auto filter = r.optional_text("platformFilter");
  if (r.failed()) return r.rejection();
  auto trace = std::make_shared<CommandTraceGuard>(kName, *company);
  return CommandBody([company = std::move(*company), market = search_market_of(*filter), trace](Responder reply) {
    reply.resolve(broker_search_reply_json(search_brokers_online(company, market)));
  });
}

}  // namespace zolt::accounts
