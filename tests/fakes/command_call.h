// Calls one command and waits for its one answer: either its decoder and body directly, as the
// dispatcher would run them, or a whole script request through the real command table and
// dispatcher, as the host delivers it.
#pragma once

#include "app/command.h"
#include "app/dispatcher.h"
#include "wiring/command_table.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace zolt::testing {

struct CommandAnswer {
  bool ok = false;
  json value;  // the result, or the error text as a JSON string
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Starts a call with a responder of its own and waits up to `limit` for the answer.
template <class Start>
CommandAnswer await_answer(Start start, std::chrono::milliseconds limit) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  start(Responder([promise](bool ok, const json &v) { promise->set_value(CommandAnswer{ok, v}); }));
  if (future.wait_for(limit) != std::future_status::ready) return CommandAnswer{false, "no answer in time"};
  return future.get();
}

// The body runs on the calling thread; a body that hands its work on is waited for up to `limit`.
inline CommandAnswer call_command(AppContext &app, Prepare prepare, const json &args,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return await_answer(
      [&](Responder reply) {
        Prepared prepared = prepare(app, args);
        if (!prepared.ok()) return reply.reject(prepared.error());
        prepared.value()(std::move(reply));
      },
      limit);
}

// One script request as the host delivers it: the JSON text {"cmd": name, "args": {...}}.
inline CommandAnswer call_message(AppContext &app, std::string_view message,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return await_answer(
      [&](Responder reply) { Dispatcher(app, command_table()).dispatch_message(message, std::move(reply)); }, limit);
}

// The command of that name from the real table, run where its mode says.
inline CommandAnswer call_command(AppContext &app, std::string_view name, const json &args,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return call_message(app, json{{"cmd", name}, {"args", args}}.dump(), limit);
}

}  // namespace zolt::testing
