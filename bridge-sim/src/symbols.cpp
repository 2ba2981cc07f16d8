/*
 * Holds the fixed table of instruments and maps the names clients send to entries in it. The table
 * is built once on first use, and lookups hand out pointers into it, so it must not be changed or
 * rebuilt afterwards. Resolving a name tries the account's aliases, then the name without the
 * broker suffix, then the name as given, and returns the entry together with the broker's
 * spelling. Small helpers for point size, class names and decimal rounding complete it.
 */
#include "symbols.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zolt::sim {

namespace {

// Unsigned arithmetic wraps at 64 bits by definition, and each byte is mixed in before the
// multiplication, so the order of the letters affects the result.
uint64_t fnv1a(std::string_view text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: toupper is undefined for negative char values other than
  // EOF.
  for (auto &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Builds a currency pair from the terms that differ, filling in those all pairs share. The name
// must be two three-letter codes joined, since it is cut by position: EURUSD gives EUR and USD.
SymbolSpec fx(const char *name, const char *desc, int digits, double price, double vol, int spread,
              double swap_long, double swap_short) {
  std::string n = name;
  return {n, AssetClass::Forex, desc, digits, 100000, 0.01, 0.01, 100, 10, spread, swap_long, swap_short, 3,
          n.substr(0, 3), n.substr(3, 3), price, vol, 1.0, 0};
}

std::vector<SymbolSpec> build_catalog() {
  // Rows are filled by position, so their order must follow the fields of SymbolSpec; a field
  // inserted there shifts the values after it.
  std::vector<SymbolSpec> all = {
      fx("EURUSD", "Euro vs US Dollar", 5, 1.0850, 0.0045, 12, -7.2, 2.1),
      fx("GBPUSD", "Great Britain Pound vs US Dollar", 5, 1.2700, 0.0055, 15, -5.4, 0.9),
      fx("USDJPY", "US Dollar vs Japanese Yen", 3, 151.50, 0.0055, 14, 14.8, -28.6),
      fx("AUDUSD", "Australian Dollar vs US Dollar", 5, 0.6550, 0.0060, 14, -3.1, -0.8),
      fx("USDCAD", "US Dollar vs Canadian Dollar", 5, 1.3600, 0.0045, 18, 2.4, -7.9),
      fx("USDCHF", "US Dollar vs Swiss Franc", 5, 0.8800, 0.0050, 16, 6.9, -13.2),
      fx("NZDUSD", "New Zealand Dollar vs US Dollar", 5, 0.6000, 0.0060, 18, -2.6, -1.4),
      fx("EURJPY", "Euro vs Japanese Yen", 3, 164.30, 0.0060, 20, 9.6, -22.4),
      fx("GBPJPY", "Great Britain Pound vs Japanese Yen", 3, 192.40, 0.0070, 28, 12.3, -29.8),
      fx("EURGBP", "Euro vs Great Britain Pound", 5, 0.8550, 0.0035, 15, -4.7, 0.6),
      fx("EURCHF", "Euro vs Swiss Franc", 5, 0.9550, 0.0040, 18, 0.8, -6.1),
      fx("AUDJPY", "Australian Dollar vs Japanese Yen", 3, 99.20, 0.0070, 22, 5.9, -15.3),
      fx("CADJPY", "Canadian Dollar vs Japanese Yen", 3, 111.40, 0.0060, 24, 6.4, -16.0),
      fx("EURAUD", "Euro vs Australian Dollar", 5, 1.6550, 0.0055, 26, -11.3, 3.2),
      {"XAUUSD", AssetClass::Metal, "Gold vs US Dollar", 2, 100, 0.01, 0.01, 50, 50, 25, -38.5, 21.7, 3, "XAU",
       "USD", 2350.00, 0.0095, 1.0, 0},
      {"XAGUSD", AssetClass::Metal, "Silver vs US Dollar", 3, 5000, 0.01, 0.01, 50, 50, 25, -5.2, 1.9, 3, "XAG",
       "USD", 28.500, 0.0160, 1.0, 0},
      {"US30", AssetClass::Index, "Dow Jones Industrial Average", 1, 1, 0.1, 0.1, 100, 30, 20, -9.4, 2.8, 5,
       "USD", "USD", 39000.0, 0.0085, 1.0, 0},
      {"US500", AssetClass::Index, "S&P 500", 1, 1, 0.1, 0.1, 100, 10, 6, -1.3, 0.4, 5, "USD", "USD", 5200.0,
       0.0090, 1.0, 0},
      {"NAS100", AssetClass::Index, "Nasdaq 100", 1, 1, 0.1, 0.1, 100, 20, 15, -4.6, 1.2, 5, "USD", "USD",
       18200.0, 0.0120, 1.0, 0},
      {"GER40", AssetClass::Index, "Germany 40", 1, 1, 0.1, 0.1, 100, 20, 12, -4.1, 0.7, 5, "EUR", "EUR",
       18100.0, 0.0095, 1.0, 0},
      {"UK100", AssetClass::Index, "UK 100", 1, 1, 0.1, 0.1, 100, 20, 10, -2.2, 0.5, 5, "GBP", "GBP", 8100.0,
       0.0080, 1.0, 0},
      {"JP225", AssetClass::Index, "Japan 225", 1, 1, 1, 1, 100, 100, 80, -48.0, 9.0, 5, "JPY", "JPY", 38500.0,
       0.0110, 1.0, 0},
      {"HK50", AssetClass::Index, "Hong Kong 50", 1, 1, 0.1, 0.1, 100, 50, 40, -3.9, 0.8, 5, "HKD", "HKD",
       17500.0, 0.0130, 1.0, 0},
      {"BTCUSD", AssetClass::Crypto, "Bitcoin vs US Dollar", 2, 1, 0.01, 0.01, 10, 1000, 1500, -1850.0, -950.0,
       5, "BTC", "USD", 65000.00, 0.0300, 5.0, 0},
      {"ETHUSD", AssetClass::Crypto, "Ethereum vs US Dollar", 2, 1, 0.01, 0.01, 100, 200, 180, -120.0, -65.0, 5,
       "ETH", "USD", 3400.00, 0.0350, 5.0, 0},
      {"SOLUSD", AssetClass::Crypto, "Solana vs US Dollar", 3, 1, 0.1, 0.1, 1000, 200, 150, -9.0, -5.0, 5,
       "SOL", "USD", 150.000, 0.0450, 5.0, 0},
      {"XRPUSD", AssetClass::Crypto, "Ripple vs US Dollar", 5, 1, 1, 1, 100000, 200, 120, -2.0, -1.0, 5, "XRP",
       "USD", 0.52000, 0.0400, 5.0, 0},
  };
  // The key depends on the name alone, so reordering or adding rows leaves the other keys as they
  // were, while renaming a symbol changes its key.
  for (auto &s : all) s.key = fnv1a(s.name);
  return all;
}

}  // namespace

// 5 digits give 0.00001, 3 digits give 0.001.
double SymbolSpec::point() const { return std::pow(10.0, -digits); }

const std::vector<SymbolSpec> &symbol_catalog() {
  // Initialisation of a local static is thread-safe, and the const vector never reallocates, so
  // pointers to its elements stay valid while the program runs.
  static const std::vector<SymbolSpec> catalog = build_catalog();
  return catalog;
}

const SymbolSpec *find_canonical(std::string_view name) {
  // Catalog names are in capitals, so raising the input makes the exact comparison ignore case.
  std::string wanted = upper(trim(name));
  for (const auto &s : symbol_catalog())
    if (s.name == wanted) return &s;
  return nullptr;
}

std::optional<ResolvedSymbol> resolve_symbol(std::string_view requested, std::string_view suffix,
                                             const std::vector<SymbolAlias> &aliases) {
  std::string name = upper(trim(requested));
  if (name.empty()) return std::nullopt;
  // Aliases come first and so can override a catalog name; the alias's own spelling becomes the
  // broker name.
  for (const auto &a : aliases)
    if (upper(a.name) == name) return ResolvedSymbol{a.symbol_info, a.name};
  std::string suffix_upper = upper(suffix);
  // The name must be longer than the suffix, so stripping leaves at least one character. With
  // suffix ".m", "eurusd.M" becomes EURUSD and returns as "EURUSD.m". If the remainder is not in
  // the catalog, the full name is still tried below.
  if (!suffix_upper.empty() && name.size() > suffix_upper.size() &&
      name.compare(name.size() - suffix_upper.size(), suffix_upper.size(), suffix_upper) == 0) {
    if (const SymbolSpec *symbol_info = find_canonical(name.substr(0, name.size() - suffix_upper.size())))
      return ResolvedSymbol{symbol_info, symbol_info->name + std::string(suffix)};
  }
  // A bare name gains the suffix too, so "eurusd" and "eurusd.m" resolve to the same broker name.
  if (const SymbolSpec *symbol_info = find_canonical(name)) return ResolvedSymbol{symbol_info, symbol_info->name + std::string(suffix)};
  return std::nullopt;
}

std::string asset_class_name(AssetClass asset) {
  switch (asset) {
    case AssetClass::Forex: return "forex";
    case AssetClass::Metal: return "metal";
    case AssetClass::Index: return "index";
    case AssetClass::Crypto: return "crypto";
  }
  // Reached only by a value outside the four enumerators.
  return "forex";
}

double round_to_digits(double value, int digits) {
  static const double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // The table spares a pow call for 0 to 8 digits and keeps the index in bounds; other counts,
  // negative ones included, use pow.
  double scale = digits >= 0 && digits <= 8 ? kScale[digits] : std::pow(10.0, digits);
  // Halves round away from zero. 2.345678 at 3 digits scales to 2345.678, rounds to 2346 and
  // returns 2.346.
  return std::round(value * scale) / scale;
}

}  // namespace zolt::sim
