// Market data: bars, quotes, the symbol list, trading terms, the server clock and swap terms.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "json_text.h"
#include "operations.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

// The refusal both bar handlers give when the bar source returns no result at all, as opposed to
// an empty list of bars.
const std::string kCancelled = "heavy request cancelled (cancel_heavy)";

// What a single-symbol handler needs. symbol may be dereferenced only when error is empty;
// requested keeps the caller's trimmed spelling so that the reply can echo it beside the broker's
// name.
struct SymbolRequest {
  BoundSession bound;
  std::optional<ResolvedSymbol> symbol;
  std::string requested;
  std::string error;
};

// Checks run in the order session, symbol text, symbol lookup, and the first failure sets error
// and ends the work. The lookup needs the session first, since the suffix and aliases come from
// its account.
SymbolRequest bind_symbol(Services &s, const json &request) {
  SymbolRequest out;
  out.bound = bind_session(s, request_account_id(request));
  if (!out.bound.error.empty()) {
    out.error = out.bound.error;
    return out;
  }
  out.requested = trim_copy(field_text(request, "symbol").value_or(""));
  if (out.requested.empty()) {
    out.error = "未指定 symbol";
    return out;
  }
  out.symbol = resolve_symbol(out.requested, out.bound.session.account->config().symbol_suffix,
                              out.bound.session.account->config().symbol_aliases);
  if (!out.symbol) out.error = "symbol not found: " + out.requested;
  return out;
}

// The caller passes the instant, so several quotes can share one. ts and time come from the
// quote's own tick, which may differ from wall_ms.
json quote_json(const Market &market, const ResolvedSymbol &r, const std::string &requested, int64_t wall_ms) {
  Quote q = market.quote(*r.symbol_info, wall_ms);
  const SymbolSpec &symbol_info = *r.symbol_info;
  return json{{"symbol", requested},
              {"resolved", r.broker_name},
              {"bid", q.bid},
              {"ask", q.ask},
              {"mid", round_to_digits((q.bid + q.ask) / 2, symbol_info.digits + 1)},
              {"spread", std::lround((q.ask - q.bid) / symbol_info.point())},
              {"digits", symbol_info.digits},
              {"point", symbol_info.point()},
              {"ts", q.tick_wall_ms / 1000},
              {"time", wall_text(q.tick_wall_ms)},
              {"marketOpen", q.market_open}};
}

// Money in the account's currency for `amount` of the symbol's profit currency.
double to_account(const Services &s, const Session &session, const SymbolSpec &symbol_info, double amount) {
  return s.market.convert(symbol_info.profit_currency, session.account->config().currency, amount, s.market.wall_ms());
}

// Writes the bars as parallel arrays: index i in each of them belongs to the same bar, in the
// order the source gave. No bars means empty arrays and a count of 0, still a success.
Outcome bars_reply(const SymbolRequest &req, Timeframe tf, const std::vector<Bar> &bars, const char *how) {
  json opens = json::array(), highs = json::array(), lows = json::array(), closes = json::array(),
       times = json::array(), ticks = json::array();
  for (const auto &b : bars) {
    opens.push_back(b.open);
    highs.push_back(b.high);
    lows.push_back(b.low);
    closes.push_back(b.close);
    times.push_back(b.time);
    ticks.push_back(b.ticks);
  }
  std::string note = std::string("Bridge: ") + how + " " + std::to_string(bars.size()) + " " + timeframe_code(tf) +
                     " bars of " + req.symbol->broker_name + " from the simulated feed";
  return Outcome::success(json{{"symbol", req.requested},
                               {"resolved", req.symbol->broker_name},
                               {"timeframe", timeframe_code(tf)},
                               {"count", bars.size()},
                               {"digits", req.symbol->symbol_info->digits},
                               {"opens", opens},
                               {"highs", highs},
                               {"lows", lows},
                               {"closes", closes},
                               {"times", times},
                               {"tickVolumes", ticks},
                               {"fetchLog", json::array({note})}});
}

// A missing, zero or negative count takes the fallback, and larger ones stop at 5000: with a
// fallback of 300, 0 gives 300 and 12000 gives 5000. The cap is applied in 64 bits, before the
// cast, so a huge count cannot overflow the int.
int clamp_count(std::optional<int64_t> count, int fallback) {
  if (!count || *count <= 0) return fallback;
  return static_cast<int>(std::min<int64_t>(*count, 5000));
}

}  // namespace

// Everything that can be refused cheaply is checked before the bar source is asked. The cancel
// flag goes down into that call, which is how a running request is stopped.
Outcome op_rate_one(Services &s, const json &request, const CancelFlag &cancel) {
  SymbolRequest req = bind_symbol(s, request);
  if (!req.error.empty()) return Outcome::failure(req.error);
  std::string code = field_text(request, "timeframe").value_or("");
  std::optional<Timeframe> tf = parse_timeframe(code);
  if (!tf) return Outcome::failure("不支持的周期: " + code);
  int count = clamp_count(field_integer(request, "count"), 300);
  auto bars = s.market.bars().latest(*req.symbol->symbol_info, *tf, count, s.market.wall_ms(), cancel);
  // An empty optional is answered as a cancellation.
  if (!bars) return Outcome::failure(kCancelled);
  return bars_reply(req, *tf, *bars, "served");
}

// Pages backwards from untilTime, which is required here, unlike count. The default page of 2000
// bars is larger than the 300 of op_rate_one().
Outcome op_rate_before(Services &s, const json &request, const CancelFlag &cancel) {
  SymbolRequest req = bind_symbol(s, request);
  if (!req.error.empty()) return Outcome::failure(req.error);
  std::string code = field_text(request, "timeframe").value_or("");
  std::optional<Timeframe> tf = parse_timeframe(code);
  if (!tf) return Outcome::failure("不支持的周期: " + code);
  std::optional<int64_t> until = field_integer(request, "untilTime");
  if (!until || *until <= 0) return Outcome::failure("未指定 untilTime");
  // Times in milliseconds are taken as such.
  int64_t until_s = *until > 100'000'000'000 ? *until / 1000 : *until;
  int count = clamp_count(field_integer(request, "count"), 2000);
  auto bars = s.market.bars().before(*req.symbol->symbol_info, *tf, count, until_s, s.market.wall_ms(), cancel);
  if (!bars) return Outcome::failure(kCancelled);
  Outcome out = bars_reply(req, *tf, *bars, "paged");
  // Echoed in seconds, whichever unit the request used.
  out.data["untilTime"] = until_s;
  return out;
}

Outcome op_symbol_quote(Services &s, const json &request, const CancelFlag &) {
  SymbolRequest req = bind_symbol(s, request);
  if (!req.error.empty()) return Outcome::failure(req.error);
  return Outcome::success(quote_json(s.market, *req.symbol, req.requested, s.market.wall_ms()));
}

// Unknown names go to missing and blank ones are skipped. Asking for one known symbol twice plus
// an unknown one gives count 2, a single quote computed and one entry in missing.
Outcome op_symbol_quotes(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  const AccountConfig &config = bound.session.account->config();
  // The whole list is quoted at one instant, and each symbol's quote is written once: a long list
  // names the few symbols there are many times over, and only its `symbol` member (the name as
  // asked) differs. The reply is the text json::dump would give for the same tree.
  const int64_t now = s.market.wall_ms();
  struct Written {
    std::string before, after;  // the quote's text up to and after the value of `symbol`
  };
  std::unordered_map<std::string, Written> written;  // by broker name: an alias quotes as itself
  std::string quotes = "[";
  json missing = json::array();
  std::size_t count = 0;
  for (const auto &name : field_text_list(request, "symbols").value_or(std::vector<std::string>{})) {
    std::string n = trim_copy(name);
    if (n.empty()) continue;
    std::optional<ResolvedSymbol> r = resolve_symbol(n, config.symbol_suffix, config.symbol_aliases);
    if (!r) {
      missing.push_back(n);
      continue;
    }
    // The cached text can be reused within the request because its only other input, now, is fixed
    // for the whole list.
    auto [it, fresh] = written.try_emplace(r->broker_name);
    if (fresh) {
      // Keys are written sorted, so `symbol` follows `spread`: its empty value marks the cut.
      static const std::string kBlankSymbol = ",\"symbol\":\"\"";
      std::string text = quote_json(s.market, *r, "", now).dump(-1, ' ', false, json::error_handler_t::replace);
      // The marker cannot match inside a value, since a quote mark within a JSON string is written
      // with an escape before it.
      std::size_t at = text.find(kBlankSymbol);
      // The marker is 12 characters long and its last 2 are the empty quotes. before therefore
      // ends just after the colon and after resumes past the quotes, leaving the gap for the
      // requested name.
      it->second.before = text.substr(0, at + kBlankSymbol.size() - 2);
      it->second.after = text.substr(at + kBlankSymbol.size());
    }
    if (count++ > 0) quotes += ',';
    quotes += it->second.before;
    // Written as a JSON value, so the name gets its own quotes and any escaping it needs.
    append_json(quotes, json(n));
    quotes += it->second.after;
  }
  quotes += ']';
  // The members must stay in alphabetical order, count, missing, quotes, ts, to match what dump()
  // writes for the same object.
  std::string text = "{\"count\":" + std::to_string(count) + ",\"missing\":";
  append_json(text, missing);
  text.append(",\"quotes\":").append(quotes).append(",\"ts\":").append(std::to_string(now / 1000)).append("}");
  return Outcome::success_text(std::move(text));
}

// names and details are filled together, so entry i of one describes entry i of the other.
Outcome op_list_symbols(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  const AccountConfig &config = bound.session.account->config();
  json names = json::array(), details = json::array();
  auto list = [&](const std::string &name, const SymbolSpec &symbol_info) {
    names.push_back(name);
    details.push_back(json{{"symbol", name},
                           {"description", symbol_info.description},
                           {"class", asset_class_name(symbol_info.asset)},
                           {"digits", symbol_info.digits}});
  };
  for (const auto &symbol_info : symbol_catalog()) {
    // Compared with the bare catalog name: with a suffix of ".x", an unlisted entry must read
    // EURUSD, not EURUSD.x.
    const auto &hidden = config.symbols_unlisted;
    if (std::find(hidden.begin(), hidden.end(), symbol_info.name) == hidden.end())
      list(symbol_info.name + config.symbol_suffix, symbol_info);
  }
  // Aliases are listed under their exact name, without the suffix, even when the catalog symbol
  // behind them is unlisted.
  for (const auto &a : config.symbol_aliases) list(a.name, *a.symbol_info);
  std::size_t count = names.size();
  return Outcome::success(json{{"symbols", names}, {"fromAccount", true}, {"count", count}, {"details", details}});
}

// Several values appear under two spellings, such as volume_min and volumeMin or dollar_per_lot
// and dollarPerLot; each pair must be kept equal. Trading terms are returned even while the market
// is closed, which only changes tradeMode.
Outcome op_symbol_trade(Services &s, const json &request, const CancelFlag &) {
  SymbolRequest req = bind_symbol(s, request);
  if (!req.error.empty()) return Outcome::failure(req.error);
  const SymbolSpec &symbol_info = *req.symbol->symbol_info;
  Quote q = s.market.quote_now(symbol_info);
  // The value in account currency of a price move of 1.0 on one lot. With a contract of 100,000
  // and a dollar profit currency on a dollar account this is 100,000.
  double per_lot = to_account(s, req.bound.session, symbol_info, symbol_info.contract_size);
  // The same for a move of one point: 100,000 times 0.00001 gives 1.
  double tick_value = to_account(s, req.bound.session, symbol_info, symbol_info.contract_size * symbol_info.point());
  return Outcome::success(json{{"symbol", req.requested},
                               {"resolved", req.symbol->broker_name},
                               {"description", symbol_info.description},
                               {"class", asset_class_name(symbol_info.asset)},
                               {"digits", symbol_info.digits},
                               {"point", symbol_info.point()},
                               {"contractSize", symbol_info.contract_size},
                               {"volume_min", symbol_info.volume_min},
                               {"volume_step", symbol_info.volume_step},
                               {"volume_max", symbol_info.volume_max},
                               {"volumeMin", symbol_info.volume_min},
                               {"volumeStep", symbol_info.volume_step},
                               {"volumeMax", symbol_info.volume_max},
                               {"stopsLevel", symbol_info.stops_level},
                               {"spread", std::lround((q.ask - q.bid) / symbol_info.point())},
                               {"tickSize", symbol_info.point()},
                               {"tickValue", tick_value},
                               {"dollar_per_lot", per_lot},
                               {"dollarPerLot", per_lot},
                               {"marginCurrency", symbol_info.base_currency},
                               {"profitCurrency", symbol_info.profit_currency},
                               {"swapLong", symbol_info.swap_long},
                               {"swapShort", symbol_info.swap_short},
                               {"swapMode", 1},
                               {"tradeMode", q.market_open ? "full" : "closed"},
                               {"bid", q.bid},
                               {"ask", q.ask}});
}

Outcome op_server_time(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  json data{{"accountId", bound.session.id}};
  add_server_clock(data, s.market);
  // Must follow add_server_clock(), which sets the offset; without that the lookup would yield
  // null and get<int>() would throw. An offset of 3 reads "UTC+3".
  data["timezone"] = "UTC+" + std::to_string(data["serverTimeOffsetHours"].get<int>());
  return Outcome::success(std::move(data));
}

// With names, the rows follow the order of the request and unknown names go to missing. Without
// them the whole catalog is returned under the account's suffix, and aliases are not added.
Outcome op_symbol_swaps(Services &s, const json &request, const CancelFlag &) {
  BoundSession bound = bind_session(s, request_account_id(request));
  if (!bound.error.empty()) return Outcome::failure(bound.error);
  const AccountConfig &config = bound.session.account->config();
  const std::string &suffix = config.symbol_suffix;
  std::vector<ResolvedSymbol> wanted;
  json missing = json::array();
  if (auto names = field_text_list(request, "symbols")) {
    for (const auto &n : *names) {
      if (auto r = resolve_symbol(n, suffix, config.symbol_aliases)) wanted.push_back(*r);
      else missing.push_back(n);
    }
  } else {
    // Each entry keeps a pointer to the catalog's own element, so the loop variable must stay a
    // reference; a copy would be gone after its pass.
    for (const auto &symbol_info : symbol_catalog()) wanted.push_back({&symbol_info, symbol_info.name + suffix});
  }
  json rows = json::array();
  for (const auto &r : wanted) {
    const SymbolSpec &symbol_info = *r.symbol_info;
    rows.push_back(json{{"symbol", r.broker_name},
                        {"swapLong", symbol_info.swap_long},
                        {"swapShort", symbol_info.swap_short},
                        {"swapMode", 1},
                        {"swapRollover3Days", symbol_info.swap_rollover3},
                        {"point", symbol_info.point()},
                        {"digits", symbol_info.digits},
                        {"tickSize", symbol_info.point()},
                        {"tickValue", to_account(s, bound.session, symbol_info, symbol_info.contract_size * symbol_info.point())},
                        {"contractSize", symbol_info.contract_size}});
  }
  // Counts the rows only, so names in missing are not included.
  std::size_t count = rows.size();
  return Outcome::success(json{{"symbols", rows}, {"count", count}, {"missing", missing}});
}

}  // namespace zolt::sim
