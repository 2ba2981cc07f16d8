// The request records of the trading commands: read from a named argument given as an object with
// camelCase keys or as an array of values in field order; the five that go to the bridge whole are
// written back out here as well.
#pragma once

#include "app/json.h"
#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zolt::bridge {


struct SessionEnsureRequest {
  std::string account_id;
};
using ListSymbolsRequest = SessionEnsureRequest;

struct SymbolQuoteRequest {
  std::string account_id, symbol;
};

struct SymbolQuotesRequest {
  std::string account_id;
  std::vector<std::string> symbols;
};
using PushSubRequest = SymbolQuotesRequest;

struct SymbolSwapsRequest {
  std::string account_id;
  std::optional<std::vector<std::string>> symbols;  // absent: all symbols
};

struct AccountInfoRequest {
  std::string account_id;
  bool include_cashflow = false;
  bool force = false;
};

struct RateOneRequest {
  std::string account_id, symbol;
  std::optional<std::string> timeframe;
  std::optional<std::uint32_t> count, min_bars;
};

struct RateBeforeRequest {
  std::string account_id, symbol;
  std::optional<std::string> timeframe;
  std::optional<std::uint32_t> count;
  std::int64_t until_time = 0;  // Unix seconds
};

struct MtOrderRequest {
  std::string account_id, symbol;
  double volume = 0;
  std::string side;
  std::optional<double> price, sl, tp;
  std::optional<std::string> comment;
  std::optional<std::int64_t> magic;
  std::optional<std::string> order_type;
};

// The order request of an order that exists, plus its ticket. In the array form and in the object
// written out, the ticket comes second, right after the account id.
struct MtModifyRequest : MtOrderRequest {
  std::int64_t ticket = 0;
};

struct MtCloseRequest {
  std::string account_id;
  std::int64_t ticket = 0;
  std::string symbol;
  double volume = 0;
  std::string side;
  std::optional<double> price;
  std::optional<std::string> comment;
  std::optional<std::int64_t> close_by_ticket;
};

struct MtCloseAllRequest {
  std::string account_id;
  std::optional<std::string> symbol;  // absent: every symbol
};

struct MtPendingDeleteRequest {
  std::string account_id;
  std::int64_t ticket = 0;
  std::optional<std::string> symbol;
};

struct MtAccountLogin {
  std::optional<std::string> account_id;
  std::string platform, server;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> server_group, broker;
  std::optional<std::vector<std::string>> online_access;
  std::string login;
  std::string password;  // empty when not given: the vault supplies it
  std::optional<std::uint32_t> timeout_ms;
};

Result<SessionEnsureRequest> decode_session_ensure_request(const json &value);
Result<ListSymbolsRequest> decode_list_symbols_request(const json &value);
Result<SymbolQuoteRequest> decode_symbol_quote_request(const json &value);
Result<SymbolQuotesRequest> decode_symbol_quotes_request(const json &value);
Result<PushSubRequest> decode_push_sub_request(const json &value);
Result<SymbolSwapsRequest> decode_symbol_swaps_request(const json &value);
Result<AccountInfoRequest> decode_account_info_request(const json &value);
Result<RateOneRequest> decode_rate_one_request(const json &value);
Result<RateBeforeRequest> decode_rate_before_request(const json &value);
Result<MtOrderRequest> decode_mt_order_request(const json &value);
Result<MtModifyRequest> decode_mt_modify_request(const json &value);
Result<MtCloseRequest> decode_mt_close_request(const json &value);
Result<MtCloseAllRequest> decode_mt_close_all_request(const json &value);
Result<MtPendingDeleteRequest> decode_mt_pending_delete_request(const json &value);
Result<MtAccountLogin> decode_mt_account_login(const json &value);

// The records as the bridge reads them, with the same camelCase keys.
json to_json(const MtOrderRequest &order);      // absent values as null, orderType left out when absent
json to_json(const MtModifyRequest &modify);    // same rule as the order
json to_json(const MtCloseRequest &close);      // all eight fields, absent ones as null
json to_json(const MtPendingDeleteRequest &order);  // symbol only when present
json to_json(const MtAccountLogin &login);      // platform, server, login, password always; the rest when present

// The whole bridge requests of the five forwarded records.
json order_send_request(const MtOrderRequest &order);
json order_modify_request(const MtModifyRequest &modify);
json order_close_request(const MtCloseRequest &close);
json order_delete_request(const MtPendingDeleteRequest &order);
json connect_request(const MtAccountLogin &login);

}  // namespace zolt::bridge
