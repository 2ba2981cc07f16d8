// The script interface's own operations (events between windows, window control, dialogs, the
// opener). Each host answers them from a table of the same kind as the command table: one row a
// name, with where it runs and its handler. The request shape, the lookup and the rows that only
// need the AppHost interface are shared here, so the desktop and the browser test host differ
// only where their windows do.
#pragma once

#include "app/app_context.h"
#include "app/json.h"
#include "app/named_table.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolt {

// Answers a host operation once: ok with its value, or not ok with the page's error text.
using HostAnswer = std::function<void(bool ok, const json &value)>;

enum class HostOpMode {
  Now,            // inside the request's delivery
  AfterDelivery,  // runs a loop of its own (a modal dialog): started once the delivery has returned
};

// `Call` is what one host's handlers work on: its own host and the window that asked.
template <class Call>
struct HostOp {
  std::string_view name;
  HostOpMode mode;
  void (*run)(Call &call, const json &args, const HostAnswer &answer);
};

// A page's {"op": name, "args": {...}}. Missing or non-object args count as {}.
struct HostOpRequest {
  std::string op;
  json args;
};

// The host operation in a page's message, or nullopt when it is none (a command, or a message
// too deep to parse, which the command path refuses).
std::optional<HostOpRequest> parse_host_op_request(std::string_view text);

// The same for a message already parsed (a host that parses each message once).
std::optional<HostOpRequest> host_op_request_of(const json &message);

std::string unknown_host_op_text(std::string_view op);

// The text under `key`, or "" when it is absent or not a text.
std::string text_arg(const json &args, const char *key);
// The object under `key`, or {} when it is absent or not an object.
json object_arg(const json &args, const char *key);

// Finds the row and runs it now, whatever its mode; an unknown name is answered with
// unknown_host_op_text.
template <class Call>
void run_host_op(std::span<const HostOp<Call>> table, Call &call, const HostOpRequest &request,
                 const HostAnswer &answer) {
  const HostOp<Call> *row = find_named(table, request.op);
  if (!row) return answer(false, json(unknown_host_op_text(request.op)));
  row->run(call, request.args, answer);
}

// Rows that every host answers alike, through its AppHost: `call.host` is the host.
namespace shared_host_ops {

template <class Call>
void emit(Call &call, const json &args, const HostAnswer &answer) {
  call.host.emit(text_arg(args, "event"), args.value("payload", json()));
  answer(true, nullptr);
}

template <class Call>
void emit_to(Call &call, const json &args, const HostAnswer &answer) {
  call.host.emit_to(text_arg(args, "label"), text_arg(args, "event"), args.value("payload", json()));
  answer(true, nullptr);
}

template <class Call>
void labels(Call &call, const json &, const HostAnswer &answer) {
  answer(true, call.host.window_labels());
}

template <class Call>
void exists(Call &call, const json &args, const HostAnswer &answer) {
  std::vector<std::string> labels = call.host.window_labels();
  answer(true, std::find(labels.begin(), labels.end(), text_arg(args, "label")) != labels.end());
}

}  // namespace shared_host_ops

}  // namespace zolt
