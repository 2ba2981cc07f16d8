// The trading operations of an account: send, modify, close (partial and close-by), close all and
// delete. Each checks what a broker checks and answers with a clear text when it refuses.
#include <algorithm>
#include <cmath>

#include "account.h"
#include "order_rules.h"
#include "request_fields.h"

namespace zolt::sim {

namespace {

// Halves go away from zero, so 1.125 becomes 1.13 and -1.125 becomes -1.13.
double round2(double v) { return std::round(v * 100.0) / 100.0; }
// Volumes are kept on the step grid so that partial closes never leave 0.30000000000000004 behind.
double snap_volume(double v, const SymbolSpec &symbol_info) {
  // Counts whole steps, then multiplies back: 0.30 - 0.10 comes out as 0.19999999999999998, which
  // at a step of 0.01 is 20 steps and so 0.20. The step must not be zero.
  return std::round(v / symbol_info.volume_step) * symbol_info.volume_step;
}

std::string ticket_text(int64_t ticket) { return "#" + std::to_string(ticket); }

std::string market_closed_text(const std::string &symbol) { return "市场休市，暂停交易: " + symbol; }

// Drops every byte outside printable ASCII, so Chinese text in UTF-8 vanishes entirely and "平仓ok"
// becomes "ok". The cut to length comes after the filter, so only kept characters count towards
// it.
std::string clean_comment(const std::string &raw) {
  std::string out;
  for (unsigned char c : raw)
    if (c >= 0x20 && c <= 0x7e) out += static_cast<char>(c);
  if (out.size() > 31) out.resize(31);  // the broker's comment field holds 31 characters
  return out;
}

}  // namespace

// Checks that need only the request run first, without the lock; those that depend on price or on
// the account's positions run under it. A pending order is then stored in pending_ for
// apply_triggers to fill, while a market order becomes a position at once.
Outcome Account::send_order(const json &order) {
  std::string requested = trim_copy(field_text(order, "symbol").value_or(""));
  if (requested.empty()) return Outcome::failure("未指定 symbol");
  auto resolved = resolve_symbol(requested, config_.symbol_suffix, config_.symbol_aliases);
  if (!resolved) return Outcome::failure("symbol not found: " + requested);
  // Orders and positions keep the address of this spec, not a copy, so it has to outlive them.
  const SymbolSpec &symbol_info = *resolved->symbol_info;
  OrderKind kind = parse_order_kind(field_text(order, "orderType"), field_text(order, "side"));
  if (!kind.error.empty()) return Outcome::failure(kind.error);
  std::optional<double> volume = field_number(order, "volume");
  if (!volume) return Outcome::failure("未指定手数 volume");
  if (std::string e = check_volume(symbol_info, *volume); !e.empty()) return Outcome::failure(e);
  // A missing stop or target becomes 0, which apply_triggers reads as "no level" because it looks
  // only at values above zero.
  double sl = field_number(order, "sl").value_or(0), tp = field_number(order, "tp").value_or(0);
  std::string comment = clean_comment(field_text(order, "comment").value_or(""));
  int64_t magic = field_integer(order, "magic").value_or(0);

  // From here on one time and one quote serve all the checks and the fill, so the price a stop is
  // checked against is also the price the position opens at.
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  Quote q = market_.quote(symbol_info, now);
  if (!q.market_open) return Outcome::failure(market_closed_text(resolved->broker_name));

  if (kind.pending) {
    double price = field_number(order, "price").value_or(0);
    // Rounded before the checks so that the price they accept is exactly the one stored.
    price = round_to_digits(price, symbol_info.digits);
    if (std::string e = check_pending_price(symbol_info, kind.kind, price, q); !e.empty()) return Outcome::failure(e);
    if (std::string e = check_pending_stops(symbol_info, kind.buy, price, sl, tp); !e.empty()) return Outcome::failure(e);
    PendingOrder o;
    // Drawn only once every check has passed, so a refused request uses up no ticket.
    o.ticket = next_ticket();
    o.symbol_info = &symbol_info;
    o.symbol = resolved->broker_name;
    o.kind = kind.kind;
    o.volume = snap_volume(*volume, symbol_info);
    o.price = price;
    o.sl = sl;
    o.tp = tp;
    // apply_triggers searches from the later of this time and its previous check, so quotes from
    // before the order was placed cannot fill it.
    o.placed_ms = now;
    o.comment = comment;
    o.magic = magic;
    // positions_version_ stays as it is: it counts changes of open positions, and this order
    // becomes one only when apply_triggers fills it.
    pending_.push_back(o);
    return Outcome::success(json{{"ticket", o.ticket},
                                 {"order", o.ticket},
                                 {"symbol", o.symbol},
                                 {"side", kind.buy ? "BUY" : "SELL"},
                                 {"orderType", pending_kind_name(o.kind)},
                                 {"volume", o.volume},
                                 {"price", o.price},
                                 {"sl", o.sl},
                                 {"tp", o.tp},
                                 {"comment", o.comment},
                                 {"magic", o.magic},
                                 {"pending", true},
                                 {"time", wall_text(now)},
                                 {"retcode", 10008},
                                 {"retcodeText", "order placed"}});
  }

  if (std::string e = check_position_stops(symbol_info, kind.buy, sl, tp, q); !e.empty()) return Outcome::failure(e);
  Position p;
  p.symbol_info = &symbol_info;
  p.symbol = resolved->broker_name;
  p.buy = kind.buy;
  p.volume = snap_volume(*volume, symbol_info);
  p.open_price = kind.buy ? q.ask : q.bid;
  p.sl = sl;
  p.tp = tp;
  p.open_ms = now;
  p.comment = comment;
  p.magic = magic;
  // Free margin must cover the new position's margin.
  double balance = balance_locked(), floating = 0, used = 0;
  // Each open position is valued at the side it would close on, bid for a buy and ask for a sell,
  // with the swap accrued so far. The new position is not in the list yet, so neither its margin
  // nor its spread is part of these sums.
  for (const auto &o : positions_) {
    Quote oq = market_.quote(*o.symbol_info, now);
    floating += profit_of(o, o.buy ? oq.bid : oq.ask, now) + swap_of(*o.symbol_info, o.buy, o.volume, o.open_ms, now);
    used += margin_of(o, now);
  }
  double need = margin_of(p, now);
  // With a balance of 1000, a floating result of -50 and 300 of margin in use, 650 is free: an
  // order needing 650 passes, one needing 651 is refused.
  double free = balance + floating - used;
  if (need > free)
    return Outcome::failure("保证金不足：需要 " + format_price(need, 2) + "，可用 " + format_price(free, 2));
  p.ticket = next_ticket();
  positions_.push_back(p);
  ++positions_version_;
  // A market order, its deal and its position all share one ticket here, unlike a close, where the
  // deal gets a number of its own.
  return Outcome::success(json{{"ticket", p.ticket},
                               {"order", p.ticket},
                               {"deal", p.ticket},
                               {"positionId", p.ticket},
                               {"symbol", p.symbol},
                               {"side", p.buy ? "BUY" : "SELL"},
                               {"orderType", p.buy ? "BUY" : "SELL"},
                               {"volume", p.volume},
                               {"price", p.open_price},
                               {"sl", p.sl},
                               {"tp", p.tp},
                               {"comment", p.comment},
                               {"magic", p.magic},
                               {"pending", false},
                               {"margin", round2(need)},
                               {"time", wall_text(now)},
                               {"retcode", 10009},
                               {"retcodeText", "done"}});
}

// Looks among the positions first and then among the pending orders. A filled order keeps its
// ticket, so a request that arrives just after the fill changes the position's stops, and its
// price is ignored.
Outcome Account::modify_order(const json &modify) {
  std::optional<int64_t> ticket = field_integer(modify, "ticket");
  if (!ticket || *ticket <= 0) return Outcome::failure("未指定有效的 ticket");
  // Both values are written together, and one left out counts as 0. A caller who wants to move
  // only the stop must send the current target again, or the target is cleared.
  double sl = field_number(modify, "sl").value_or(0), tp = field_number(modify, "tp").value_or(0);
  std::optional<double> price = field_number(modify, "price");

  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  for (auto &p : positions_) {
    if (p.ticket != *ticket) continue;
    Quote q = market_.quote(*p.symbol_info, now);
    if (!q.market_open) return Outcome::failure(market_closed_text(p.symbol));
    if (std::string e = check_position_stops(*p.symbol_info, p.buy, sl, tp, q); !e.empty()) return Outcome::failure(e);
    p.sl = sl;
    p.tp = tp;
    // Raised even when the new stops equal the old ones.
    ++positions_version_;
    return Outcome::success(json{{"ticket", p.ticket}, {"symbol", p.symbol}, {"sl", p.sl}, {"tp", p.tp},
                                 {"pending", false}, {"retcode", 10009}, {"retcodeText", "done"}});
  }
  for (auto &o : pending_) {
    if (o.ticket != *ticket) continue;
    Quote q = market_.quote(*o.symbol_info, now);
    if (!q.market_open) return Outcome::failure(market_closed_text(o.symbol));
    // A missing, zero or negative price keeps the present one. That price is still checked against
    // the current quote, so a request that changes only the stops can be refused because of it.
    double new_price = (price && *price > 0) ? round_to_digits(*price, o.symbol_info->digits) : o.price;
    if (std::string e = check_pending_price(*o.symbol_info, o.kind, new_price, q); !e.empty()) return Outcome::failure(e);
    if (std::string e = check_pending_stops(*o.symbol_info, is_buy(o.kind), new_price, sl, tp); !e.empty())
      return Outcome::failure(e);
    // Nothing is written until both checks have passed, so a refusal leaves the order as it was.
    o.price = new_price;
    o.sl = sl;
    o.tp = tp;
    return Outcome::success(json{{"ticket", o.ticket}, {"symbol", o.symbol}, {"price", o.price}, {"sl", o.sl},
                                 {"tp", o.tp}, {"pending", true}, {"retcode", 10009}, {"retcodeText", "done"}});
  }
  return Outcome::failure("未找到持仓或挂单 " + ticket_text(*ticket));
}

// The caller must already hold mutex_, which cannot be locked twice, and must pass a valid index
// and a volume it has checked. Afterwards the slot at `i` holds the next position, the same one
// with less volume, or an MT4 remainder, so references and indexes taken earlier need a fresh
// look.
ClosedDeal Account::close_part(std::size_t i, double volume, double price, int64_t at_ms, const std::string &reason,
                               int64_t *reopened) {
  if (reopened) *reopened = 0;
  // A reference into the vector: everything the deal needs is copied out before the erase or
  // overwrite below.
  Position &p = positions_[i];
  ClosedDeal d;
  d.ticket = p.ticket;
  d.position_id = p.ticket;
  d.deal = next_ticket();
  d.symbol_info = p.symbol_info;
  d.symbol = p.symbol;
  d.buy = p.buy;
  d.volume = volume;
  d.open_price = p.open_price;
  d.close_price = price;
  d.sl = p.sl;
  d.tp = p.tp;
  d.open_ms = p.open_ms;
  d.close_ms = at_ms;
  // profit_of takes the volume from the position it is given, so a copy carries the closed share
  // while `p` keeps the full volume for working out the rest.
  Position part = p;
  part.volume = volume;
  d.profit = round2(profit_of(part, price, at_ms));
  // Charged on the closed volume from the original opening time. The remainder keeps that opening
  // time too, so its own swap later covers its whole life.
  d.swap = round2(swap_of(*p.symbol_info, p.buy, volume, p.open_ms, at_ms));
  d.commission = round2(commission_of(*p.symbol_info, volume));
  d.comment = p.comment;
  d.magic = p.magic;
  d.reason = reason;
  double rest = snap_volume(p.volume - volume, *p.symbol_info);
  // The rest lies on the step grid, so half a step cleanly separates nothing left from one step
  // left. At a step of 0.01, closing 0.10 of 0.30 leaves 0.20, well above 0.005, and the position
  // stays.
  if (rest < p.symbol_info->volume_step / 2) {
    positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(i));
  } else if (is_mt5()) {
    p.volume = rest;  // an MT5 position keeps its ticket
  } else {
    // MT4 closes the order and reopens the remainder under a new ticket.
    Position remainder = p;
    // The copy keeps the open price, opening time, stops and magic; only ticket, volume and
    // comment change. The comment names the old ticket, so it is built before the slot is
    // overwritten.
    remainder.ticket = next_ticket();
    remainder.volume = rest;
    remainder.comment = clean_comment("from #" + std::to_string(p.ticket));
    positions_[i] = remainder;
    if (reopened) *reopened = remainder.ticket;
  }
  history_.push_back(d);
  ++positions_version_;
  return d;
}

// Finds the position and requires an open market, then takes one of two paths: closing against an
// opposite position, where any requested volume is ignored, or closing all or part at the current
// quote.
Outcome Account::close_position(const json &close) {
  std::optional<int64_t> ticket = field_integer(close, "ticket");
  if (!ticket || *ticket <= 0) return Outcome::failure("未指定有效的 ticket");
  std::optional<double> volume = field_number(close, "volume");
  std::optional<int64_t> by = field_integer(close, "closeByTicket");

  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  // Returns an index, or -1 for no match, and is called again after a close because close_part may
  // shift or replace elements.
  auto find = [&](int64_t t) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < positions_.size(); ++i)
      if (positions_[i].ticket == t) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  std::ptrdiff_t i = find(*ticket);
  if (i < 0) return Outcome::failure("未找到持仓 " + ticket_text(*ticket));
  const SymbolSpec &symbol_info = *positions_[static_cast<std::size_t>(i)].symbol_info;
  Quote q = market_.quote(symbol_info, now);
  if (!q.market_open) return Outcome::failure(market_closed_text(positions_[static_cast<std::size_t>(i)].symbol));

  if (by && *by > 0) {
    std::ptrdiff_t j = find(*by);
    if (j < 0) return Outcome::failure("未找到对冲持仓 " + ticket_text(*by));
    // Copies, because close_part changes or removes the originals while their prices and tickets
    // are still needed for the second close and the reply.
    Position a = positions_[static_cast<std::size_t>(i)], b = positions_[static_cast<std::size_t>(j)];
    // Compares specs rather than names, so two positions with different names but one shared spec
    // can be set against each other.
    if (a.symbol_info != b.symbol_info) return Outcome::failure("对冲平仓须为同一品种: " + a.symbol + " / " + b.symbol);
    // This also refuses a position closed by itself, since both sides are then the same.
    if (a.buy == b.buy) return Outcome::failure("对冲平仓须为方向相反的两个持仓");
    // A buy of 0.30 at 1.1000 against a sell of 0.10 at 1.1050 closes 0.10 of each at 1.1050. The
    // buy gains 0.0050 per unit, the sell gains nothing from price, and 0.20 of the buy stays
    // open.
    double both = std::min(a.volume, b.volume);
    // Closing one position by the other: the pair's result is the difference of their opens, so
    // the first is closed at the second's open price and the second at its own.
    ClosedDeal first = close_part(static_cast<std::size_t>(i), both, b.open_price, now, "close_by");
    // If the first position was removed from index 0, the second has moved from 1 to 0. Its ticket
    // is untouched so far, so this lookup still finds it.
    std::ptrdiff_t j2 = find(*by);
    ClosedDeal second = close_part(static_cast<std::size_t>(j2), both, b.open_price, now, "close_by");
    return Outcome::success(json{{"ticket", a.ticket},
                                 {"closeByTicket", b.ticket},
                                 {"closedVolume", both},
                                 {"price", b.open_price},
                                 {"profit", first.profit + second.profit},
                                 {"deal", first.deal},
                                 {"retcode", 10009},
                                 {"retcodeText", "done"}});
  }

  Position &p = positions_[static_cast<std::size_t>(i)];
  // Zero means the whole position; a negative volume is a mistake, never a full close.
  if (volume && *volume < 0) return Outcome::failure("手数无效: " + format_volume(*volume));
  double amount = p.volume;
  // Half a step of tolerance on either side counts as the whole position. For 0.30 at a step of
  // 0.01, a request for 0.304 or 0.297 closes everything, 0.29 is a partial close and 0.31 is
  // refused.
  if (volume && *volume > p.volume + symbol_info.volume_step / 2)
    return Outcome::failure("平仓手数 " + format_volume(*volume) + " 大于持仓手数 " + format_volume(p.volume));
  if (volume && *volume > 0 && *volume < p.volume - symbol_info.volume_step / 2) {
    if (std::string e = check_volume(symbol_info, *volume); !e.empty()) return Outcome::failure("部分平仓" + e);
    double rest = snap_volume(p.volume - *volume, symbol_info);
    // With a minimum of 0.10, closing 0.10 of 0.15 is refused because 0.05 would remain. The tiny
    // margin lets a rest equal to the minimum pass despite floating-point error.
    if (rest < symbol_info.volume_min - 1e-9)
      return Outcome::failure("部分平仓后剩余手数 " + format_volume(rest) + " 小于最小手数 " +
                              format_volume(symbol_info.volume_min));
    amount = snap_volume(*volume, symbol_info);
  }
  double price = p.buy ? q.bid : q.ask;
  // Ticket and volume are saved now because `p` may refer to another position, or to none, once
  // close_part returns.
  int64_t original = p.ticket;
  double before = p.volume;
  int64_t reopened = 0;
  ClosedDeal d = close_part(static_cast<std::size_t>(i), amount, price, now, "client", &reopened);
  // close_part has just written this deal last; the closing request's comment goes with it.
  history_.back().close_comment = d.close_comment = clean_comment(field_text(close, "comment").value_or(""));
  json data{{"ticket", original},
            {"deal", d.deal},
            {"closedVolume", amount},
            {"remainingVolume", snap_volume(before - amount, symbol_info)},
            {"price", price},
            {"profit", d.profit},
            {"swap", d.swap},
            {"commission", d.commission},
            {"retcode", 10009},
            {"retcodeText", "done"}};
  // Set only after a partial close on MT4; the caller must use this ticket for the remainder, as
  // the old one no longer exists.
  if (reopened) data["newTicket"] = reopened;
  return Outcome::success(std::move(data));
}

// Closes what it can and reports the counts. The answer is a success even when some positions stay
// open or none match, so callers have to read `failed` and `remaining`.
Outcome Account::close_all(const std::string &symbol) {
  std::optional<ResolvedSymbol> only;
  if (!trim_copy(symbol).empty()) {
    only = resolve_symbol(symbol, config_.symbol_suffix, config_.symbol_aliases);
    if (!only) return Outcome::failure("symbol not found: " + trim_copy(symbol));
  }
  std::lock_guard lock(mutex_);
  int64_t now = market_.wall_ms();
  int total = 0, closed = 0, failed = 0;
  double profit = 0;
  // The index moves on only past a position that is kept. A full close erases its element and the
  // next one slides into the same slot, so advancing there would skip it.
  for (std::size_t i = 0; i < positions_.size();) {
    const Position &p = positions_[i];
    // By the broker's name: an alias is a symbol of its own.
    if (only && p.symbol != only->broker_name) {
      ++i;
      continue;
    }
    ++total;
    Quote q = market_.quote(*p.symbol_info, now);
    if (!q.market_open) {
      ++failed;
      ++i;
      continue;
    }
    // `p` must not be used after this call, which removes the element it refers to.
    ClosedDeal d = close_part(i, p.volume, p.buy ? q.bid : q.ask, now, "client");
    profit += d.profit;
    ++closed;
  }
  int remaining = 0;
  for (const auto &p : positions_)
    if (!only || p.symbol == only->broker_name) ++remaining;
  return Outcome::success(json{{"closed", closed},
                               {"failed", failed},
                               {"total", total},
                               {"remaining", remaining},
                               {"profit", round2(profit)},
                               {"mode", "sync"},
                               {"platform", config_.platform}});
}

// Searches pending orders only, so an order that has already been filled is not found here
// although its ticket lives on as a position. No quote is consulted, so deletion also works while
// the market is closed.
Outcome Account::delete_order(const json &order) {
  std::optional<int64_t> ticket = field_integer(order, "ticket");
  if (!ticket || *ticket <= 0) return Outcome::failure("未指定有效的 ticket");
  std::lock_guard lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->ticket != *ticket) continue;
    // The reply is built before the erase, which invalidates the iterator; returning straight
    // afterwards keeps the loop from advancing it.
    json data{{"ticket", it->ticket}, {"symbol", it->symbol}, {"deleted", true}, {"retcode", 10009},
              {"retcodeText", "done"}};
    pending_.erase(it);
    return Outcome::success(std::move(data));
  }
  return Outcome::failure("未找到挂单 " + ticket_text(*ticket));
}

}  // namespace zolt::sim
