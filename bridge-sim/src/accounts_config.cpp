#include "accounts_config.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace zolt::sim {

using nlohmann::json;

namespace {

std::string text(const json &o, const char *key, std::string fallback = "") {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return fallback;
}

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
    c.leverage = a.value("leverage", 100);
    if (c.leverage < 1) c.leverage = 1;
    c.symbol_suffix = text(a, "symbolSuffix");
    c.commission_per_lot = a.value("commissionPerLot", 0.0);
    if (auto it = a.find("accessPoints"); it != a.end() && it->is_array())
      for (const auto &p : *it)
        if (p.is_string()) c.access_points.push_back(p.get<std::string>());
    c.registration = text(a, "registration", "2024-01-02");
    if (auto it = a.find("cashflow"); it != a.end() && it->is_array()) {
      for (const auto &r : *it) {
        if (!r.is_object()) continue;
        CashflowConfig f;
        f.time = text(r, "time", c.registration + " 09:00:00");
        f.deposit = text(r, "type", "deposit").find("withdraw") == std::string::npos;
        f.amount = r.value("amount", 0.0);
        f.method = text(r, "method", "Bank Transfer");
        f.comment = text(r, "comment");
        if (f.amount > 0) c.cashflow.push_back(f);
      }
    }
    c.seed_trades = a.value("seedTrades", 0);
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
  if (out.accounts.empty() && out.error.empty()) out.error = "accounts file " + path.string() + " lists no account";
  return out;
}


}  // namespace zolt::sim
