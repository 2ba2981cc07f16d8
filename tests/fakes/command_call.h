// Runs one command the way the dispatcher does (decode, then the body) and waits for its answer.
#pragma once

#include "app/command.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace zolt::testing {

struct CommandAnswer {
  bool ok = false;
  json value;  // the result, or the error text as a JSON string
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// The body runs on the calling thread; a body that hands its work on is waited for up to `limit`.
inline CommandAnswer call_command(AppContext &app, Prepare prepare, const json &args,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  Responder reply([promise](bool ok, const json &v) { promise->set_value(CommandAnswer{ok, v}); });
  Prepared prepared = prepare(app, args);
  if (auto *rejected = std::get_if<Rejected>(&prepared)) {
    reply.reject(rejected->text);
  } else {
    std::get<CommandBody>(prepared)(std::move(reply));
  }
  if (future.wait_for(limit) != std::future_status::ready) return CommandAnswer{false, "no answer in time"};
  return future.get();
}

}  // namespace zolt::testing
