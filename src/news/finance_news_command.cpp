/*
 * Turns the JSON arguments of get_finance_news into typed values and wraps the calendar call in a
 * body for the network pool. Arguments are decoded first, so a rejected one never leads to a
 * fetch.
 */
#include "news/finance_news_command.h"

#include "app/network_pool.h"
#include "news/news_state.h"

namespace zolt::news {
namespace {

constexpr std::string_view kName = "get_finance_news";

}  // namespace

Result<FinanceNewsArgs> decode_finance_news_args(const json &args) {
  ArgReader r(kName, args);
  FinanceNewsArgs out;
  auto min = r.optional_integer("minImportance", 0, 255);
  auto force = r.optional_boolean("force");
  if (r.failed()) return r.rejection();
  // Stays empty when the argument is absent, which later counts as 3, while an explicit 0 counts
  // as 1.
  if (min) out.min_importance = static_cast<int>(*min);
  out.force = *force;
  return out;
}

Prepared prepare_get_finance_news(AppContext &app, const json &args) {
  auto decoded = decode_finance_news_args(args);
  if (!decoded.ok()) return decoded.failure();
  return network_body(app, [state = news_state(app), a = decoded.value()](
                               Responder reply, const NetworkPool &) {
    reply.resolve(to_json(get_finance_news(*state, a.min_importance, a.force)));
  });
}

}  // namespace zolt::news
