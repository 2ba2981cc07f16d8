/*
 * Turns the JSON argument of a trading command into a typed record, and turns five of the records
 * back into the JSON the bridge is sent. Each decoder gives read_record its field names and a fill
 * function; the fill pulls the values from a RecordReader one by one and the assign helpers move
 * them into the record. Errors are kept in the reader, so a fill has no result of its own and
 * read_record asks the reader at the end. On the way out, the to_json overloads build the payload
 * and the *_request functions wrap it with its type.
 */
#include "bridge/trading_requests.h"

#include "app/args.h"

#include <limits>

namespace zolt::bridge {
namespace {

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kU16Max = std::numeric_limits<std::uint16_t>::max();

// Runs a reader over the record; the first failed field decides the reason.
template <class T, class Fill>
Result<T> read_record(const json &value, std::vector<std::string_view> fields, Fill fill) {
  // The reader can already have failed once it is built; fill is then skipped and that reason is
  // returned.
  RecordReader r(value, std::move(fields));
  T out{};
  if (!r.failed()) fill(r, out);
  // Asked again because fill reports only through the reader. A record filled halfway is dropped
  // here and never returned.
  if (r.failed()) return Failure{r.reason()};
  return out;
}

// An empty optional means the reader gave no value, so the member keeps its initial value; the
// failure itself is picked up in read_record.
template <class V>
void assign(std::optional<V> got, V &into) {
  if (got) into = std::move(*got);
}

// Two levels: the outer one is empty when the reader gave nothing, and the target stays untouched;
// the inner one is empty when the field has no value, and the target becomes empty too.
template <class V>
void assign(std::optional<std::optional<V>> got, std::optional<V> &into) {
  if (got) into = std::move(*got);
}

// The cast does not check the range, so a caller has to read the integer with the bounds 0 to
// kU32Max first.
void assign_u32(std::optional<std::optional<std::int64_t>> got, std::optional<std::uint32_t> &into) {
  if (got && *got) into = static_cast<std::uint32_t>(**got);
}

// Both branches are wrapped in json so that the conditional has one type; a bare nullptr beside a
// double would not compile.
json or_null(const std::optional<double> &v) { return v ? json(*v) : json(nullptr); }
json or_null(const std::optional<std::string> &v) { return v ? json(*v) : json(nullptr); }
json or_null(const std::optional<std::int64_t> &v) { return v ? json(*v) : json(nullptr); }

// The fields of an order and of a modify, which has its ticket after the account id.
std::vector<std::string_view> order_fields(bool with_ticket) {
  // This order has to stay the one in which read_order reads, or the first failing field would no
  // longer be the one reported.
  std::vector<std::string_view> fields = {"accountId", "symbol", "volume", "side",  "price",
                                          "sl",        "tp",     "comment", "magic", "orderType"};
  // Position 1 is right behind accountId, which gives accountId, ticket, symbol and so on, eleven
  // names instead of ten.
  if (with_ticket) fields.insert(fields.begin() + 1, "ticket");
  return fields;
}

// Reads in field order, so the first failing field is the one reported; `ticket` is read when given.
void read_order(RecordReader &r, MtOrderRequest &o, std::int64_t *ticket) {
  assign(r.text("accountId"), o.account_id);
  // The ticket pointer has to be given exactly when order_fields was called with true, so that the
  // field read here is also one the reader was told about.
  if (ticket) assign(r.integer("ticket", kI64Min, kI64Max), *ticket);
  assign(r.text("symbol"), o.symbol);
  assign(r.number("volume"), o.volume);
  assign(r.text("side"), o.side);
  assign(r.maybe_number("price"), o.price);
  assign(r.maybe_number("sl"), o.sl);
  assign(r.maybe_number("tp"), o.tp);
  assign(r.maybe_text("comment"), o.comment);
  assign(r.maybe_integer("magic", kI64Min, kI64Max), o.magic);
  assign(r.maybe_text("orderType"), o.order_type);
}

// Every field written, an absent optional value as null, except orderType, which is left out.
json write_order(const MtOrderRequest &o, const std::int64_t *ticket) {
  json out = {{"accountId", o.account_id}};
  if (ticket) out["ticket"] = *ticket;
  out["symbol"] = o.symbol;
  out["volume"] = o.volume;
  out["side"] = o.side;
  out["price"] = or_null(o.price);
  out["sl"] = or_null(o.sl);
  out["tp"] = or_null(o.tp);
  out["comment"] = or_null(o.comment);
  out["magic"] = or_null(o.magic);
  if (o.order_type) out["orderType"] = *o.order_type;
  return out;
}

}  // namespace

Result<SessionEnsureRequest> decode_session_ensure_request(const json &value) {
  return read_record<SessionEnsureRequest>(value, {"accountId"}, [](RecordReader &r, SessionEnsureRequest &o) {
    assign(r.text("accountId"), o.account_id);
  });
}

Result<ListSymbolsRequest> decode_list_symbols_request(const json &value) {
  // ListSymbolsRequest is an alias of SessionEnsureRequest, so the result type is the same and no
  // conversion takes place. If the alias becomes a struct of its own, this needs its own decoder.
  return decode_session_ensure_request(value);
}

Result<SymbolQuoteRequest> decode_symbol_quote_request(const json &value) {
  return read_record<SymbolQuoteRequest>(value, {"accountId", "symbol"}, [](RecordReader &r, SymbolQuoteRequest &o) {
    assign(r.text("accountId"), o.account_id);
    assign(r.text("symbol"), o.symbol);
  });
}

Result<SymbolQuotesRequest> decode_symbol_quotes_request(const json &value) {
  return read_record<SymbolQuotesRequest>(value, {"accountId", "symbols"}, [](RecordReader &r, SymbolQuotesRequest &o) {
    assign(r.text("accountId"), o.account_id);
    assign(r.text_list("symbols"), o.symbols);
  });
}

Result<PushSubRequest> decode_push_sub_request(const json &value) {
  // Works because PushSubRequest is an alias of SymbolQuotesRequest; a field added to one is added
  // to both.
  return decode_symbol_quotes_request(value);
}

Result<SymbolSwapsRequest> decode_symbol_swaps_request(const json &value) {
  return read_record<SymbolSwapsRequest>(value, {"accountId", "symbols"}, [](RecordReader &r, SymbolSwapsRequest &o) {
    assign(r.text("accountId"), o.account_id);
    // The list is optional here, unlike in the quotes request: when raw finds nothing, symbols
    // stays unset, which stands for all symbols. The failed() test comes first so that a bad
    // accountId ends the read.
    if (r.failed() || !r.raw("symbols")) return;
    if (auto list = r.text_list("symbols")) o.symbols = std::move(*list);
  });
}

Result<AccountInfoRequest> decode_account_info_request(const json &value) {
  return read_record<AccountInfoRequest>(value, {"accountId", "includeCashflow", "force"},
                                         [](RecordReader &r, AccountInfoRequest &o) {
                                           assign(r.text("accountId"), o.account_id);
                                           assign(r.optional_boolean("includeCashflow", false), o.include_cashflow);
                                           assign(r.optional_boolean("force", false), o.force);
                                         });
}

Result<RateOneRequest> decode_rate_one_request(const json &value) {
  return read_record<RateOneRequest>(value, {"accountId", "symbol", "timeframe", "count", "minBars"},
                                     [](RecordReader &r, RateOneRequest &o) {
                                       assign(r.text("accountId"), o.account_id);
                                       assign(r.text("symbol"), o.symbol);
                                       assign(r.maybe_text("timeframe"), o.timeframe);
                                       // The upper bound keeps the cast in assign_u32 exact:
                                       // 4294967295 fits, while 4294967296 would wrap to 0,
                                       // turning a huge count into none.
                                       assign_u32(r.maybe_integer("count", 0, kU32Max), o.count);
                                       assign_u32(r.maybe_integer("minBars", 0, kU32Max), o.min_bars);
                                     });
}

Result<RateBeforeRequest> decode_rate_before_request(const json &value) {
  return read_record<RateBeforeRequest>(value, {"accountId", "symbol", "timeframe", "count", "untilTime"},
                                        [](RecordReader &r, RateBeforeRequest &o) {
                                          assign(r.text("accountId"), o.account_id);
                                          assign(r.text("symbol"), o.symbol);
                                          assign(r.maybe_text("timeframe"), o.timeframe);
                                          assign_u32(r.maybe_integer("count", 0, kU32Max), o.count);
                                          // Read with integer, not maybe_integer, since until_time
                                          // has no absent state. The bounds span the whole 64-bit
                                          // range, so they exclude no value, negative times
                                          // included.
                                          assign(r.integer("untilTime", kI64Min, kI64Max), o.until_time);
                                        });
}

Result<MtOrderRequest> decode_mt_order_request(const json &value) {
  return read_record<MtOrderRequest>(value, order_fields(false),
                                     [](RecordReader &r, MtOrderRequest &o) { read_order(r, o, nullptr); });
}

Result<MtModifyRequest> decode_mt_modify_request(const json &value) {
  // order_fields(true) and &o.ticket belong together, just as false and nullptr do for a plain
  // order. read_order takes the record through its base MtOrderRequest, and the ticket, which the
  // base lacks, through the pointer.
  return read_record<MtModifyRequest>(value, order_fields(true),
                                      [](RecordReader &r, MtModifyRequest &o) { read_order(r, o, &o.ticket); });
}

Result<MtCloseRequest> decode_mt_close_request(const json &value) {
  return read_record<MtCloseRequest>(
      value, {"accountId", "ticket", "symbol", "volume", "side", "price", "comment", "closeByTicket"},
      [](RecordReader &r, MtCloseRequest &o) {
        assign(r.text("accountId"), o.account_id);
        assign(r.integer("ticket", kI64Min, kI64Max), o.ticket);
        assign(r.text("symbol"), o.symbol);
        assign(r.number("volume"), o.volume);
        assign(r.text("side"), o.side);
        assign(r.maybe_number("price"), o.price);
        assign(r.maybe_text("comment"), o.comment);
        // close_by_ticket stays empty when no value is given, so it is told apart from a ticket
        // number of 0; to_json then writes null.
        assign(r.maybe_integer("closeByTicket", kI64Min, kI64Max), o.close_by_ticket);
      });
}

Result<MtCloseAllRequest> decode_mt_close_all_request(const json &value) {
  return read_record<MtCloseAllRequest>(value, {"accountId", "symbol"}, [](RecordReader &r, MtCloseAllRequest &o) {
    assign(r.text("accountId"), o.account_id);
    assign(r.maybe_text("symbol"), o.symbol);
  });
}

Result<MtPendingDeleteRequest> decode_mt_pending_delete_request(const json &value) {
  return read_record<MtPendingDeleteRequest>(value, {"accountId", "ticket", "symbol"},
                                             [](RecordReader &r, MtPendingDeleteRequest &o) {
                                               assign(r.text("accountId"), o.account_id);
                                               assign(r.integer("ticket", kI64Min, kI64Max), o.ticket);
                                               assign(r.maybe_text("symbol"), o.symbol);
                                             });
}

Result<MtAccountLogin> decode_mt_account_login(const json &value) {
  return read_record<MtAccountLogin>(
      value,
      {"accountId", "platform", "server", "host", "port", "serverGroup", "broker", "onlineAccess", "login",
       "password", "timeoutMs"},
      [](RecordReader &r, MtAccountLogin &o) {
        assign(r.maybe_text("accountId"), o.account_id);
        assign(r.text("platform"), o.platform);
        assign(r.text("server"), o.server);
        assign(r.maybe_text("host"), o.host);
        // The port needs both levels tested by hand, as assign_u32 only fills 32-bit members. The
        // bound comes before the cast to 16 bits, where 70000 would turn into 4464.
        if (auto port = r.maybe_integer("port", 0, kU16Max); port && *port)
          o.port = static_cast<std::uint16_t>(**port);
        assign(r.maybe_text("serverGroup"), o.server_group);
        assign(r.maybe_text("broker"), o.broker);
        // Same pattern as the symbols of a swaps request: the list is read only when raw finds
        // one, and online_access otherwise stays unset.
        if (!r.failed() && r.raw("onlineAccess")) {
          if (auto list = r.text_list("onlineAccess")) o.online_access = std::move(*list);
        }
        assign(r.text("login"), o.login);
        // The usual type error quotes the value; a password must never show up in an error text.
        if (!r.failed()) {
          // Fetched raw so that the type is checked here and the message is a fixed text without
          // the value. When raw finds nothing, the password stays the empty string and the login
          // is still decoded.
          const json *password = r.raw("password");
          if (password && !password->is_string()) r.fail("invalid type: password value not shown, expected a string");
          else if (password) o.password = password->get<std::string>();
        }
        assign_u32(r.maybe_integer("timeoutMs", 0, kU32Max), o.timeout_ms);
      });
}

json to_json(const MtOrderRequest &o) { return write_order(o, nullptr); }

// The overload is needed because MtModifyRequest derives from MtOrderRequest: without it, a modify
// would be taken as its base and be written without the ticket.
json to_json(const MtModifyRequest &o) { return write_order(o, &o.ticket); }

json to_json(const MtCloseRequest &o) {
  return {{"accountId", o.account_id}, {"ticket", o.ticket},           {"symbol", o.symbol},
          {"volume", o.volume},         {"side", o.side},               {"price", or_null(o.price)},
          {"comment", or_null(o.comment)}, {"closeByTicket", or_null(o.close_by_ticket)}};
}

json to_json(const MtPendingDeleteRequest &o) {
  json out = {{"accountId", o.account_id}, {"ticket", o.ticket}};
  if (o.symbol) out["symbol"] = *o.symbol;
  return out;
}

json to_json(const MtAccountLogin &o) {
  // These four are written even when empty, so a login decoded without a password goes out with
  // "password": "" unless it was filled in before. The optional fields below add their key only
  // when they hold a value.
  json out = {{"platform", o.platform}, {"server", o.server}, {"login", o.login}, {"password", o.password}};
  if (o.account_id) out["accountId"] = *o.account_id;
  if (o.host) out["host"] = *o.host;
  if (o.port) out["port"] = *o.port;
  if (o.server_group) out["serverGroup"] = *o.server_group;
  if (o.broker) out["broker"] = *o.broker;
  if (o.online_access) out["onlineAccess"] = *o.online_access;
  if (o.timeout_ms) out["timeoutMs"] = *o.timeout_ms;
  return out;
}

// The key that holds the payload differs by type: "order" for send and delete, "modify", "close",
// and "account" for a connect. A change to one of them has to be matched by the reader of these
// requests.
json order_send_request(const MtOrderRequest &order) { return {{"type", "order_send"}, {"order", to_json(order)}}; }
json order_modify_request(const MtModifyRequest &m) { return {{"type", "order_modify"}, {"modify", to_json(m)}}; }
json order_close_request(const MtCloseRequest &c) { return {{"type", "order_close"}, {"close", to_json(c)}}; }
json order_delete_request(const MtPendingDeleteRequest &o) { return {{"type", "order_delete"}, {"order", to_json(o)}}; }
json connect_request(const MtAccountLogin &login) { return {{"type", "connect_mt5"}, {"account", to_json(login)}}; }

}  // namespace zolt::bridge
