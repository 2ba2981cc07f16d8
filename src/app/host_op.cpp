/*
 * Turns a page's message into an operation name with its arguments, and reads single fields with a
 * default instead of an error.
 */
#include "app/host_op.h"

#include "app/json_depth.h"

namespace zolt {

std::optional<HostOpRequest> parse_host_op_request(std::string_view text) {
  if (message_too_deep(text)) return std::nullopt;
  // Text that is not JSON becomes a discarded value, which is not an object, so it ends as nullopt
  // too.
  return host_op_request_of(parse_json_or_discarded(text));
}

std::optional<HostOpRequest> host_op_request_of(const json &message) {
  if (!message.is_object()) return std::nullopt;
  auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return std::nullopt;
  return HostOpRequest{op->get<std::string>(), object_arg(message, "args")};
}

std::string unknown_host_op_text(std::string_view op) { return "unknown host operation: " + std::string(op); }

std::string text_arg(const json &args, const char *key) {
  auto it = args.find(key);
  // On a non-object, find gives end(), so that also yields "".
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json object_arg(const json &args, const char *key) {
  auto it = args.find(key);
  return it != args.end() && it->is_object() ? *it : json::object();
}

}  // namespace zolt
