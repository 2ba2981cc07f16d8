// Calls a command through the real table and dispatcher and waits for its one answer.
#pragma once

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "fakes/fake_host.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace zolt::testing {

struct Answer {
  bool ok = false;
  json value;  // the result, or the error text as a string
};

inline Answer call_command(TestApp &t, std::string_view name, const json &args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  Dispatcher dispatcher(t.app, command_table());
  bool found = dispatcher.dispatch(name, args, Responder([promise](bool ok, const json &v) {
    promise->set_value({ok, v});
  }));
  if (!found) return {false, Dispatcher::not_found_text(name)};
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer in 30 s"};
  return future.get();
}

}  // namespace zolt::testing
