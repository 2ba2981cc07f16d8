// Every script request goes through here: find the command, decode its arguments, run its body
// where its mode says, answer once.
#pragma once

#include "app/command.h"

#include <span>
#include <string_view>

namespace zolt {

class Dispatcher {
 public:
  Dispatcher(AppContext &app, std::span<const Command> table);

  // False when the name is not in the table (nothing runs, nothing is traced; the caller rejects
  // with not_found_text). Otherwise the responder is answered exactly once, now or later.
  bool dispatch(std::string_view name, const json &args, Responder reply);

  // One request as the hosts receive it: the JSON text {"cmd": name, "args": {...}}. Unknown names
  // and malformed requests are rejected here.
  void dispatch_message(std::string_view text, Responder reply);

  // The same request already parsed with parse_json_strict, for a host that reads each message
  // once to tell its own operations from commands. The host checks the depth bound on the text
  // before parsing; a parse that gave no value is rejected like malformed text.
  void dispatch_parsed(const StrictParse &parsed, Responder reply);

  static std::string not_found_text(std::string_view name);

 private:
  void dispatch_command(const Command &command, const json &args, Responder reply);

  AppContext &app_;
  std::span<const Command> table_;
};

}  // namespace zolt
