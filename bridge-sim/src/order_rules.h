// The checks a broker makes before it accepts an order, as pure functions. Each returns the
// rejection text, or an empty text when the order passes.
#pragma once

#include <optional>
#include <string>

#include "account.h"
#include "price_model.h"
#include "symbols.h"

namespace zolt::sim {

struct OrderKind {
  bool pending = false;
  bool buy = true;
  PendingKind kind = PendingKind::BuyLimit;  // when pending
  std::string error;
};

// From `orderType` ("BUY", "SELL_LIMIT", "buy-stop", ...) or, when that is blank, from `side`.
OrderKind parse_order_kind(const std::optional<std::string> &order_type, const std::optional<std::string> &side);

std::string check_volume(const SymbolSpec &symbol_info, double volume);
// Stops of an open (or opening) position against the price it would close at.
std::string check_position_stops(const SymbolSpec &symbol_info, bool buy, double sl, double tp, const Quote &quote);
// Where a pending order may rest relative to the market.
std::string check_pending_price(const SymbolSpec &symbol_info, PendingKind kind, double price, const Quote &quote);
// Stops of a pending order relative to its own price.
std::string check_pending_stops(const SymbolSpec &symbol_info, bool buy, double price, double sl, double tp);

bool is_buy(PendingKind kind);
std::string format_price(double value, int digits);
std::string format_volume(double volume);

}  // namespace zolt::sim
