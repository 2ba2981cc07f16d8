// The road every account-bound bridge command shares: the decoded record is settled into a trace
// detail and either the text of the first check it fails or one bridge call; the command then
// writes its trace lines around that call and answers with the bridge's reply as it came.
#pragma once

#include "app/command.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zolt::trading {

using Millis = std::chrono::milliseconds;

inline constexpr const char *kNoAccountId = "未指定 accountId";

// True when nothing but Unicode white space is left after trimming.
bool is_blank(std::string_view text);

// The account id whose session the bridge call ensures: the id as given, or none when blank (the
// request then goes out without the session step).
std::optional<std::string> session_account(const std::string &account_id);

struct BridgeCall {
  json request;
  std::optional<std::string> account_id;  // none: no session ensure
  std::optional<Millis> limit;            // none: the bridge call's default (300 s)
};

// What a command settles before any bridge traffic.
struct CommandPlan {
  std::string detail;                        // the trace detail, values after defaults and clamps
  std::variant<BridgeCall, std::string> run;  // the call, or the refusal text of the first failed check
  bool refused() const { return std::holds_alternative<std::string>(run); }
  const std::string &refusal() const { return std::get<std::string>(run); }
  const BridgeCall &call() const { return std::get<BridgeCall>(run); }
};

CommandPlan planned_call(std::string detail, BridgeCall call);
CommandPlan planned_refusal(std::string detail, std::string text);

// The command body of a plan: the trace start line now, then (on the pool) the refusal or the
// bridge call, its reply or error text as the answer, and the end line once the body is done.
// `name` must be static text.
Prepared run_plan(AppContext &app, std::string_view name, CommandPlan plan);

}  // namespace zolt::trading
