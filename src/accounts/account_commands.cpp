#include "accounts/account_commands.h"

#include "bridge/trading_requests.h"

#include <limits>

namespace zolt::accounts {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAccountInfo = "mt_account_info_get";
constexpr std::string_view kAccessScan = "mt_access_scan";
constexpr std::string_view kAccessSwitch = "mt_access_switch";

const char *flag(bool value) { return value ? "true" : "false"; }

// A required signed 32-bit integer argument, range-checked before it is converted.
std::optional<std::int32_t> required_i32(ArgReader &r, std::string_view key) {
  auto value = r.value(key);
  if (!value) return std::nullopt;
  RecordReader field(json{{std::string(key), *value}}, {key});
  auto read = field.integer(key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (!read) {
    r.reject(invalid_arg(r.command(), key, field.reason()));
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*read);
}

}  // namespace

bridge::CommandPlan plan_account_info(const AccountInfoArgs &in) {
  std::string detail = in.account_id + " cashflow=" + flag(in.include_cashflow) + " force=" + flag(in.force);
  json request = {{"type", "get_account_info"},
                  {"accountId", in.account_id},
                  {"includeCashflow", in.include_cashflow},
                  {"force", in.force}};
  // The cash-flow variant walks the account's deal history; the plain summary is polled often.
  const bridge::Millis limit = in.include_cashflow ? 120s : 12s;
  return bridge::account_call(std::move(detail), in.account_id, std::move(request), limit);
}

bridge::CommandPlan plan_access_scan(const std::string &account_id) {
  // No account check: a blank id reaches the bridge as it is, without a session ensure.
  return bridge::planned_call(account_id, {{{"type", "access_scan"}, {"accountId", account_id}},
                                           bridge::session_account(account_id), 20s});
}

bridge::CommandPlan plan_access_switch(const std::string &account_id, const std::string &host, std::int32_t port) {
  // The port goes out as given (even -1 or 70000): which ports exist is the bridge's to judge.
  return bridge::planned_call(
      account_id + " " + host + ":" + std::to_string(port),
      {{{"type", "access_switch"}, {"accountId", account_id}, {"host", host}, {"port", port}},
       bridge::session_account(account_id), 30s});
}

Result<AccountInfoArgs> decode_account_info_args(const json &args) {
  ArgReader r(kAccountInfo, args);
  auto account_id = r.optional_text("accountId");
  auto include_cashflow = r.optional_boolean("includeCashflow");
  auto force = r.optional_boolean("force");
  auto request = r.optional_record<bridge::AccountInfoRequest>("request", bridge::decode_account_info_request);
  if (r.failed()) return r.rejection();
  // The record wins as a whole: its absent flags are false even when plain ones were given.
  if (*request) return AccountInfoArgs{(*request)->account_id, (*request)->include_cashflow, (*request)->force};
  return AccountInfoArgs{*account_id, *include_cashflow, *force};
}

Prepared prepare_mt_account_info_get(AppContext &app, const json &args) {
  auto decoded = decode_account_info_args(args);
  if (!decoded.ok()) return decoded.failure();
  return bridge::run_plan(app, kAccountInfo, plan_account_info(decoded.value()));
}

Prepared prepare_mt_access_scan(AppContext &app, const json &args) {
  return bridge::text_command(app, kAccessScan, "accountId", args, plan_access_scan);
}

Prepared prepare_mt_access_switch(AppContext &app, const json &args) {
  ArgReader r(kAccessSwitch, args);
  auto account_id = r.text("accountId");
  auto host = r.text("host");
  auto port = required_i32(r, "port");
  if (r.failed()) return r.rejection();
  return bridge::run_plan(app, kAccessSwitch, plan_access_switch(*account_id, *host, *port));
}

}  // namespace zolt::accounts
