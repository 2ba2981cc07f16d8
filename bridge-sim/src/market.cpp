/*
 * Converts money between currencies by pricing each one in dollars from the simulated mid quotes.
 */
#include "market.h"

namespace zolt::sim {

double Market::usd_per_unit(const std::string &currency, int64_t wall_ms) const {
  if (currency == "USD") return 1.0;
  if (currency == "HKD") return 1.0 / 7.8;
  auto mid = [&](const SymbolSpec &symbol_info) {
    Quote q = quote(symbol_info, wall_ms);
    return (q.bid + q.ask) / 2;
  };
  if (const SymbolSpec *direct = find_canonical(currency + "USD")) return mid(*direct);
  // At a USDJPY mid of 150 one yen is 1/150, about 0.00667 dollars; a mid of zero gives 0 rather
  // than dividing by it.
  if (const SymbolSpec *inverse = find_canonical("USD" + currency)) {
    double m = mid(*inverse);
    return m > 0 ? 1.0 / m : 0.0;
  }
  return 1.0;  // unknown currencies are treated as dollars rather than losing the amount
}

double Market::convert(const std::string &currency, const std::string &account_currency, double amount,
                       int64_t wall_ms) const {
  if (currency == account_currency) return amount;
  double to_usd = usd_per_unit(currency, wall_ms);
  double account_usd = usd_per_unit(account_currency, wall_ms);
  // An account currency worth 0 leaves the amount in dollars.
  return account_usd > 0 ? amount * to_usd / account_usd : amount * to_usd;
}

}  // namespace zolt::sim
