// The one answer a command owes its caller.
#pragma once

#include "app/json.h"

#include <functional>
#include <memory>
#include <string>

namespace zolt {

// Answers at most once: the first resolve or reject wins and later ones are ignored. Copies share
// one answer. When the last copy goes away unanswered (a body that threw, a task dropped at
// shutdown) it rejects with kUnanswered, so a script's promise never hangs.
class Responder {
 public:
  // The value comes by value so that it can travel on without a copy.
  using Deliver = std::function<void(bool ok, json value_or_error)>;
  static constexpr const char *kUnanswered = "命令未完成（内部错误）";

  explicit Responder(Deliver deliver);
  Responder() = default;

  void resolve(json value) const;
  void reject(const std::string &error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zolt
