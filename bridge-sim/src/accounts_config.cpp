/*
 * Turns the JSON accounts file into checked account settings, or into one error text saying why it
 * was refused. Loading opens and parses the document, then walks its entries; each history row is
 * checked against the symbol suffix and aliases already read for its account, so the order in
 * which the keys are read matters. Problems travel upward as strings, empty meaning none, while
 * numbers of the wrong JSON type arrive as library exceptions caught at the top. A refusal also
 * discards the accounts read before it.
 */
#include "accounts_config.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "symbols.h"

namespace zolt::sim {

using nlohmann::json;

namespace {

// Integers are accepted as text, so a login written as 12345 without quotes becomes "12345". Null,
// fractions, booleans, lists and objects count as absent and give the fallback without an error.
std::string text(const json &o, const char *key, std::string fallback = "") {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return fallback;
}

// A time of a closed trade; the problem, or empty.
std::string read_time(const json &o, const char *key, FileTime &out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::string(key) + " is missing";
  // A number leaves `text` empty, which is what marks the time as an offset: -3600 means one hour
  // before the clock's start.
  if (it->is_number()) {
    out.from_start_s = it->get<double>();
    return "";
  }
  if (it->is_string() && wall_ms_of_text(it->get<std::string>())) {
    out.text = it->get<std::string>();
    return "";
  }
  return std::string(key) + " must be \"YYYY-MM-DD HH:MM:SS\" or seconds from the clock's start";
}

std::optional<double> optional_number(const json &o, const char *key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  return it->get<double>();  // a text throws: the file is refused as a whole
}

// One `history` row; the problem, or empty.
std::string read_closed_trade(const json &r, const AccountConfig &c, ClosedTradeConfig &t) {
  if (!r.is_object()) return "is not an object";
  t.symbol = text(r, "symbol");
  // Resolving needs this account's suffix and aliases, so the caller must have filled in both
  // before it reads the history.
  if (!resolve_symbol(t.symbol, c.symbol_suffix, c.symbol_aliases)) return "symbol not found: " + t.symbol;
  std::string side = text(r, "side");
  for (auto &ch : side) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (side != "BUY" && side != "SELL") return "side must be BUY or SELL";
  t.buy = side == "BUY";
  t.volume = optional_number(r, "volume").value_or(0);
  if (!(t.volume > 0)) return "volume must be above 0";
  if (std::string e = read_time(r, "closeTime", t.close_time); !e.empty()) return e;
  if (r.contains("openTime")) {
    if (std::string e = read_time(r, "openTime", t.open_time); !e.empty()) return e;
  } else {
    // Without an open time the trade opens and closes at the same moment. An `openTime` of null is
    // not absent: it goes to read_time and is refused.
    t.open_time = t.close_time;
  }
  auto profit = optional_number(r, "profit");
  if (!profit) return "profit is missing";
  t.profit = *profit;
  t.open_price = optional_number(r, "openPrice");
  t.close_price = optional_number(r, "closePrice");
  t.swap = optional_number(r, "swap").value_or(0);
  t.commission = optional_number(r, "commission").value_or(0);
  t.comment = text(r, "comment");
  t.magic = r.value("magic", int64_t{0});
  return "";
}

// Entries that are not objects are skipped, but a bad object ends the walk: the error is set and
// the accounts gathered so far are cleared, so the caller gets no partly loaded list.
void read_entries(const json &entries, const std::filesystem::path &path, AccountsFile &out) {
  for (const auto &a : entries) {
    if (!a.is_object()) continue;
    AccountConfig c;
    c.platform = text(a, "platform");
    for (auto &ch : c.platform) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.server = text(a, "server");
    c.login = text(a, "login");
    c.password_hash = text(a, "passwordHash");
    if ((c.platform != "MT4" && c.platform != "MT5") || c.server.empty() || c.login.empty() ||
        c.password_hash.empty()) {
      out.error = "accounts file " + path.string() + ": every account needs platform MT4/MT5, server, login and passwordHash";
      out.accounts.clear();
      return;
    }
    c.name = text(a, "name", c.platform + " " + c.login);
    c.company = text(a, "company", "ZoltSim Markets");
    c.currency = text(a, "currency", "USD");
    // The default applies only when the key is absent; a text here throws, and load_accounts turns
    // that into a refusal. The next line lifts 0 or a negative leverage to 1.
    c.leverage = a.value("leverage", 100);
    if (c.leverage < 1) c.leverage = 1;
    c.symbol_suffix = text(a, "symbolSuffix");
    // "symbolAliases": {"XAUUSD.m": "XAUUSD"}: an alias of an unknown instrument refuses the file.
    if (auto it = a.find("symbolAliases"); it != a.end() && it->is_object()) {
      for (const auto &[name, target] : it->items()) {
        const SymbolSpec *symbol_info = target.is_string() ? find_canonical(target.get<std::string>()) : nullptr;
        if (!symbol_info || name.empty()) {
          out.error = "accounts file " + path.string() + ": " + c.account_id() + ": symbolAliases[" + name +
                      "]: symbol not found: " + (target.is_string() ? target.get<std::string>() : target.dump());
          out.accounts.clear();
          return;
        }
        c.symbol_aliases.push_back({name, symbol_info});
      }
    }
    // "symbolsUnlisted": ["XAUUSD"]: a broker that lists its gold only under an alias such as GOLD.
    if (auto it = a.find("symbolsUnlisted"); it != a.end() && it->is_array())
      for (const auto &n : *it)
        if (n.is_string())
          if (const SymbolSpec *symbol_info = find_canonical(n.get<std::string>())) c.symbols_unlisted.push_back(symbol_info->name);
    c.commission_per_lot = a.value("commissionPerLot", 0.0);
    if (auto it = a.find("accessPoints"); it != a.end() && it->is_array())
      for (const auto &p : *it)
        if (p.is_string()) c.access_points.push_back(p.get<std::string>());
    c.registration = text(a, "registration", "2024-01-02");
    if (auto it = a.find("cashflow"); it != a.end() && it->is_array()) {
      for (const auto &r : *it) {
        if (!r.is_object()) continue;
        CashflowConfig f;
        // A row without a time falls on the registration day, which must therefore be read first:
        // with the default date this gives "2024-01-02 09:00:00".
        f.time = text(r, "time", c.registration + " 09:00:00");
        // A type containing "withdraw", such as "withdrawal", is money out; a missing type is a
        // deposit. The direction is kept here and not in the sign, so rows with an amount of 0 or
        // less are dropped below.
        f.deposit = text(r, "type", "deposit").find("withdraw") == std::string::npos;
        f.amount = r.value("amount", 0.0);
        f.method = text(r, "method", "Bank Transfer");
        f.comment = text(r, "comment");
        if (f.amount > 0) c.cashflow.push_back(f);
      }
    }
    c.seed_trades = a.value("seedTrades", 0);
    if (auto it = a.find("history"); it != a.end() && !it->is_null()) {
      if (!it->is_array()) {
        out.error = "accounts file " + path.string() + ": " + c.account_id() + ": history must be a list";
        out.accounts.clear();
        return;
      }
      for (std::size_t i = 0; i < it->size(); ++i) {
        ClosedTradeConfig t;
        if (std::string e = read_closed_trade((*it)[i], c, t); !e.empty()) {
          // A trade that cannot be booked would leave the balance wrong: refuse the file, visibly.
          out.error = "accounts file " + path.string() + ": " + c.account_id() + ": history[" + std::to_string(i) +
                      "]: " + e;
          out.accounts.clear();
          return;
        }
        c.history.push_back(std::move(t));
      }
    }
    out.accounts.push_back(std::move(c));
  }
}

}  // namespace

AccountsFile load_accounts(const std::filesystem::path &path) {
  AccountsFile out;
  std::ifstream in(path);
  if (!in) {
    out.error = "cannot open accounts file " + path.string();
    return out;
  }
  // With exceptions turned off, malformed text comes back as a discarded value. The tests below
  // run left to right, so `accounts` is looked up only in an object that has it.
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("accounts") || !doc["accounts"].is_array()) {
    out.error = "accounts file " + path.string() + " is not a JSON object with an \"accounts\" array";
    return out;
  }
  try {
    read_entries(doc["accounts"], path, out);
  } catch (const nlohmann::json::exception &e) {
    // A value of the wrong type (a text leverage, say) makes the whole file unusable, visibly.
    out.accounts.clear();
    out.error = "accounts file " + path.string() + ": " + e.what();
  }
  // An empty list, or one holding only non-objects, gets here without an error and is given one;
  // an error already set by an entry is kept.
  if (out.accounts.empty() && out.error.empty()) out.error = "accounts file " + path.string() + " lists no account";
  return out;
}


}  // namespace zolt::sim
