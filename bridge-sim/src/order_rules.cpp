/*
 * Reads the side and kind of an order from request text and tests its volume, prices and stops
 * against a symbol's limits. The functions keep no state, and a check reports the first rule
 * broken. Prices are turned into whole points before they are compared, so floating-point noise
 * cannot decide a borderline case. Stops of positions and of pending orders go through one shared
 * routine that differs only in its reference price: the closing side of the quote for a position,
 * the order's own price for a pending order.
 */
#include "order_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "request_fields.h"

namespace zolt::sim {

namespace {

// Rounds to the nearest whole point instead of truncating, because the division can land just
// below the intended integer. With a point of 0.00001, 1.10010 becomes 110010.
int64_t points(double price, const SymbolSpec &symbol_info) { return std::llround(price / symbol_info.point()); }
// The smallest distance a stop or pending price must keep from the reference, in points.
int64_t min_distance(const SymbolSpec &symbol_info) { return std::max(1, symbol_info.stops_level); }

std::string distance_note(const SymbolSpec &symbol_info, const char *ref_name, double ref) {
  return "（当前 " + std::string(ref_name) + " " + format_price(ref, symbol_info.digits) + "，最小距离 " +
         std::to_string(symbol_info.stops_level) + " 点）";
}

}  // namespace

bool is_buy(PendingKind kind) { return kind == PendingKind::BuyLimit || kind == PendingKind::BuyStop; }

std::string format_price(double value, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, value);
  return buf;
}

// Prints eight decimals, then strips the padding: 0.10000000 becomes "0.1" and 1.00000000 becomes
// "1".
std::string format_volume(double volume) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f", volume);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The dot ends the zero-stripping loop above, so the zeros of a whole number survive:
  // 100.00000000 ends as "100".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The order type wins over `side`, which is read only when the type is blank. An order taken from
// `side` is a market order. Callers must look at `error` before they use the other fields.
OrderKind parse_order_kind(const std::optional<std::string> &order_type, const std::optional<std::string> &side) {
  OrderKind out;
  std::string type;
  // Drops case and separators, so "sell_limit", "SELL-LIMIT" and "Sell Limit" all become
  // "SELLLIMIT".
  for (char c : upper_copy(trim_copy(order_type.value_or(""))))
    if (c != '_' && c != '-' && c != ' ') type += c;
  if (type.empty()) {
    std::string s = upper_copy(trim_copy(side.value_or("")));
    // A substring match, so longer texts that contain the word are accepted too. SELL is tested
    // first and wins if both words occur.
    if (s.find("SELL") != std::string::npos) out.buy = false;
    else if (s.find("BUY") != std::string::npos) out.buy = true;
    else out.error = "未指定 side（BUY 或 SELL）";
    return out;
  }
  if (type == "BUY" || type == "SELL") {
    out.buy = type == "BUY";
    return out;
  }
  out.pending = true;
  if (type == "BUYLIMIT") out.kind = PendingKind::BuyLimit;
  else if (type == "SELLLIMIT") out.kind = PendingKind::SellLimit;
  else if (type == "BUYSTOP") out.kind = PendingKind::BuyStop;
  else if (type == "SELLSTOP") out.kind = PendingKind::SellStop;
  else {
    // Quotes the caller's own spelling, not the normalised one. `pending` is already true at this
    // point and `kind` still holds its default, so neither means anything here.
    out.error = "不支持的订单类型: " + trim_copy(order_type.value_or(""));
    return out;
  }
  // The side follows from the kind, which keeps the two fields consistent.
  out.buy = is_buy(out.kind);
  return out;
}

std::string check_volume(const SymbolSpec &symbol_info, double volume) {
  std::string v = format_volume(volume);
  // Written as a negated comparison so that NaN is refused as well; the second test catches
  // infinity.
  if (!(volume > 0) || !std::isfinite(volume)) return "手数无效: " + v;
  // The tolerance of 1e-9 lets a volume equal to the limit pass despite binary rounding; the
  // maximum gets the same allowance.
  if (volume < symbol_info.volume_min - 1e-9) return "手数 " + v + " 小于最小手数 " + format_volume(symbol_info.volume_min);
  if (volume > symbol_info.volume_max + 1e-9) return "手数 " + v + " 大于最大手数 " + format_volume(symbol_info.volume_max);
  // Steps are counted from zero, not from the minimum volume. With a step of 0.01, 0.07 divides to
  // about 7.000000000000001 and passes, while 0.015 gives 1.5 and is refused.
  double steps = volume / symbol_info.volume_step;
  if (std::fabs(steps - std::round(steps)) > 1e-6)
    return "手数 " + v + " 不是步长 " + format_volume(symbol_info.volume_step) + " 的整数倍";
  return "";
}

namespace {

// Measures both stops against `ref`. Zero means the stop is not set and skips its check, and a
// negative value is refused. The stop loss is checked first, so its message wins when both are
// wrong.
std::string check_stops(const SymbolSpec &symbol_info, bool buy, double sl, double tp, double ref, const char *ref_name) {
  const int64_t gap = min_distance(symbol_info);
  int64_t r = points(ref, symbol_info);
  if (sl < 0) return "止损价无效: " + format_price(sl, symbol_info.digits);
  if (tp < 0) return "止盈价无效: " + format_price(tp, symbol_info.digits);
  if (sl > 0) {
    int64_t s = points(sl, symbol_info);
    // The limit itself is allowed. With a reference of 110000 points and a gap of 10, a buy's stop
    // loss passes at 109990 and fails at 109991; a sell's passes from 110010 upwards.
    if (buy && s > r - gap)
      return "止损 " + format_price(sl, symbol_info.digits) + " 无效：买单止损须不高于 " +
             format_price((r - gap) * symbol_info.point(), symbol_info.digits) + distance_note(symbol_info, ref_name, ref);
    if (!buy && s < r + gap)
      return "止损 " + format_price(sl, symbol_info.digits) + " 无效：卖单止损须不低于 " +
             format_price((r + gap) * symbol_info.point(), symbol_info.digits) + distance_note(symbol_info, ref_name, ref);
  }
  if (tp > 0) {
    int64_t t = points(tp, symbol_info);
    // Mirror image of the stop loss: a buy takes profit above the reference, a sell below it, at
    // the same minimum distance.
    if (buy && t < r + gap)
      return "止盈 " + format_price(tp, symbol_info.digits) + " 无效：买单止盈须不低于 " +
             format_price((r + gap) * symbol_info.point(), symbol_info.digits) + distance_note(symbol_info, ref_name, ref);
    if (!buy && t > r - gap)
      return "止盈 " + format_price(tp, symbol_info.digits) + " 无效：卖单止盈须不高于 " +
             format_price((r - gap) * symbol_info.point(), symbol_info.digits) + distance_note(symbol_info, ref_name, ref);
  }
  return "";
}

}  // namespace

std::string check_position_stops(const SymbolSpec &symbol_info, bool buy, double sl, double tp, const Quote &quote) {
  // A buy closes at the bid, a sell at the ask: stops are measured from there.
  return buy ? check_stops(symbol_info, true, sl, tp, quote.bid, "bid") : check_stops(symbol_info, false, sl, tp, quote.ask, "ask");
}

std::string check_pending_price(const SymbolSpec &symbol_info, PendingKind kind, double price, const Quote &quote) {
  // Also refuses NaN, which must not reach the rounding to points.
  if (!(price > 0)) return "挂单须指定有效价格";
  const int64_t gap = min_distance(symbol_info);
  int64_t p = points(price, symbol_info);
  // Buy kinds are measured from the ask and sell kinds from the bid, the sides at which they would
  // open.
  int64_t ask = points(quote.ask, symbol_info), bid = points(quote.bid, symbol_info);
  std::string name = pending_kind_name(kind);
  std::string text = "挂单价 " + format_price(price, symbol_info.digits) + " 无效：" + name;
  switch (kind) {
    case PendingKind::BuyLimit:
      // Limits rest on the better side of the market and stops on the worse side. With an ask of
      // 110000 points and a gap of 10, a buy limit may be at most 109990 and a buy stop at least
      // 110010.
      if (p > ask - gap)
        return text + " 须不高于 " + format_price((ask - gap) * symbol_info.point(), symbol_info.digits) +
               distance_note(symbol_info, "ask", quote.ask);
      break;
    case PendingKind::BuyStop:
      if (p < ask + gap)
        return text + " 须不低于 " + format_price((ask + gap) * symbol_info.point(), symbol_info.digits) +
               distance_note(symbol_info, "ask", quote.ask);
      break;
    case PendingKind::SellLimit:
      if (p < bid + gap)
        return text + " 须不低于 " + format_price((bid + gap) * symbol_info.point(), symbol_info.digits) +
               distance_note(symbol_info, "bid", quote.bid);
      break;
    case PendingKind::SellStop:
      if (p > bid - gap)
        return text + " 须不高于 " + format_price((bid - gap) * symbol_info.point(), symbol_info.digits) +
               distance_note(symbol_info, "bid", quote.bid);
      break;
  }
  return "";
}

// The pending price stands in for the quote, so the verdict does not change as the market moves.
std::string check_pending_stops(const SymbolSpec &symbol_info, bool buy, double price, double sl, double tp) {
  return check_stops(symbol_info, buy, sl, tp, price, "挂单价");
}

}  // namespace zolt::sim
