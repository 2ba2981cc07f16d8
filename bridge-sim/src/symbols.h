// The simulated broker's instruments: forex, metals, indices and crypto, with the trading terms a
// broker publishes for each, and the resolution of a requested name against an account's suffix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::sim {

enum class AssetClass { Forex, Metal, Index, Crypto };

struct SymbolSpec {
  std::string name;  // canonical name, without any broker suffix
  AssetClass asset;
  std::string description;
  int digits;
  double contract_size;
  double volume_min, volume_step, volume_max;
  int stops_level;  // points
  int spread;       // typical spread in points
  double swap_long, swap_short;  // points per lot and night
  int swap_rollover3;            // weekday charged three nights, 0 = Sunday
  std::string base_currency, profit_currency;
  double base_price;  // where the price series is centred
  double daily_vol;   // typical daily move, as a fraction of the price
  double margin_rate; // multiplier of the account leverage's margin
  uint64_t key;       // stable hash of the name, the price series' identity

  double point() const;
  bool trades_at_weekend() const { return asset == AssetClass::Crypto; }
};

const std::vector<SymbolSpec> &symbol_catalog();
const SymbolSpec *find_canonical(std::string_view name);  // any case

// A name as an account knows it: the canonical instrument and the broker's name (canonical + suffix).
struct ResolvedSymbol {
  const SymbolSpec *symbol_info = nullptr;
  std::string broker_name;
};

// An extra broker name of an account that quotes and trades an instrument of the catalogue as a
// symbol of its own, as brokers list "XAUUSD.m" beside "XAUUSD".
struct SymbolAlias {
  std::string name;                       // the broker's name, as listed
  const SymbolSpec *symbol_info = nullptr;
};

// Accepts the broker's name or the canonical one, in any case, surrounding blanks ignored; an
// alias's own name resolves to the alias.
std::optional<ResolvedSymbol> resolve_symbol(std::string_view requested, std::string_view suffix,
                                             const std::vector<SymbolAlias> &aliases = {});

std::string asset_class_name(AssetClass asset);
double round_to_digits(double value, int digits);

}  // namespace zolt::sim
