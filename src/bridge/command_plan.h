// The road every bridge command takes, whichever area it belongs to: the decoded arguments are
// settled into a trace detail and either the text of the first check they fail or one bridge call;
// the command body then writes its trace lines around that call and answers with the bridge's
// reply as it came.
#pragma once

#include "app/command.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::bridge {

using Millis = std::chrono::milliseconds;

inline constexpr const char *kNoAccountId = "未指定 accountId";

// The account whose session the call ensures first: the id as given (untrimmed), or none when it
// is blank, and the request then goes out without the session step. The one place a command
// decides what a blank id means for its call.
std::optional<std::string> session_account(const std::string &account_id);

struct BridgeCall {
  json request;
  std::optional<std::string> account_id;  // none: no session ensure; never a blank id
  std::optional<Millis> limit;            // none: the bridge call's default (300 s)
};

// What a command settles before any bridge traffic.
struct CommandPlan {
  std::string detail;                         // the trace detail, values after defaults and clamps
  Result<BridgeCall> run;                     // the call, or the refusal text of the first failed check
  bool refused() const { return !run.ok(); }
  const std::string &refusal() const { return run.error(); }
  const BridgeCall &call() const { return run.value(); }
};

CommandPlan planned_call(std::string detail, BridgeCall call);
CommandPlan planned_refusal(std::string detail, std::string text);
// A call about the account's own data: a blank id is refused with kNoAccountId, any other gets
// its session ensured first.
CommandPlan account_call(std::string detail, const std::string &account_id, json request,
                         std::optional<Millis> limit);

// The command body of a plan: the trace start line now, then (where the command's mode runs its
// body) the refusal or the bridge call, its reply or error text as the answer, and the end line
// once the body is done. `name` must be static text.
Prepared run_plan(AppContext &app, std::string_view name, CommandPlan plan);

// A command over one record argument named `key`: decoded, planned, run.
template <class T, class Decode, class Plan>
Prepared record_command(AppContext &app, std::string_view name, std::string_view key, const json &args,
                        Decode decode, Plan plan) {
  ArgReader r(name, args);
  auto record = r.record<T>(key, decode);
  if (r.failed()) return r.rejection();
  return run_plan(app, name, plan(*record));
}

// A command over one required text argument named `key` (an account id): read, planned, run.
template <class Plan>
Prepared text_command(AppContext &app, std::string_view name, std::string_view key, const json &args, Plan plan) {
  ArgReader r(name, args);
  auto value = r.text(key);
  if (r.failed()) return r.rejection();
  return run_plan(app, name, plan(*value));
}

}  // namespace zolt::bridge
