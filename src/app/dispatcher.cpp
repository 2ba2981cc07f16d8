#include "app/dispatcher.h"

#include "app/json_depth.h"
#include "app/named_table.h"
#include "app/panic.h"
#include "app/runtime.h"

#include <mutex>
#include <optional>

namespace zolt {
namespace {

// Runs a body, turning an escaped exception into a reported panic. The answer reaches the caller
// only after the body's closure is destroyed, so a trace guard bound into it has written its end
// line before the script sees the result. An answer given later (the body kept its responder)
// goes straight through.
void run_body(CommandBody body, Responder reply, std::string_view name) {
  struct Slot {
    std::mutex mu;
    bool released = false;
    std::optional<std::pair<bool, json>> held;
    Responder outer;
  };
  auto slot = std::make_shared<Slot>();
  slot->outer = std::move(reply);
  // The value is moved along, never copied: a large reply (a chart's history) crosses here once.
  auto deliver = [](const Responder &outer, bool ok, json v) {
    if (ok) outer.resolve(std::move(v));
    else outer.reject(v.is_string() ? v.get<std::string>() : dump_json(v));
  };
  Responder inner([slot, deliver](bool ok, json v) {
    std::unique_lock lock(slot->mu);
    if (!slot->released) {
      slot->held.emplace(ok, std::move(v));
      return;
    }
    lock.unlock();
    deliver(slot->outer, ok, std::move(v));
  });
  try {
    body(std::move(inner));
  } catch (const std::exception &e) {
    write_panic_log("command '" + std::string(name) + "' panicked: " + e.what());
  } catch (...) {
    write_panic_log("command '" + std::string(name) + "' panicked: unknown exception");
  }
  body = nullptr;
  std::optional<std::pair<bool, json>> held;
  {
    std::lock_guard lock(slot->mu);
    slot->released = true;
    held.swap(slot->held);
  }
  if (held) deliver(slot->outer, held->first, std::move(held->second));
}

std::string unescape_pointer_token(std::string token) {
  std::string out;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size()) {
      out += token[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

}  // namespace

Dispatcher::Dispatcher(AppContext &app, std::span<const Command> table) : app_(app), table_(table) {}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool Dispatcher::dispatch(std::string_view name, const json &args, Responder reply) {
  const Command *command = find_named(table_, name);
  if (!command) return false;
  dispatch_command(*command, args, std::move(reply));
  return true;
}

void Dispatcher::dispatch_command(const Command &command, const json &args, Responder reply) {
  std::string_view name = command.name;
  std::optional<Prepared> prepared;
  try {
    prepared.emplace(command.prepare(app_, args));
  } catch (const std::exception &e) {
    write_panic_log("decoding '" + std::string(name) + "' panicked: " + e.what());
    return;  // reply rejects as it goes out of scope
  }
  if (!prepared->ok()) {
    reply.reject(prepared->error());
    return;
  }
  CommandBody body = std::move(*prepared).value();
  switch (command.mode) {
    case Mode::Sync:
      run_body(std::move(body), std::move(reply), name);
      break;
    case Mode::SyncSerial:
      app_.runtime.spawn_serial([body = std::move(body), reply = std::move(reply), name]() mutable {
        run_body(std::move(body), std::move(reply), name);
      });
      break;
    case Mode::Async:
      app_.runtime.spawn([body = std::move(body), reply = std::move(reply), name]() mutable {
        run_body(std::move(body), std::move(reply), name);
      });
      break;
  }
}

void Dispatcher::dispatch_message(std::string_view text, Responder reply) {
  // Before any parse: a tree of such depth costs memory and stack out of all proportion to its text.
  if (message_too_deep(text)) {
    reply.reject("invalid request");
    return;
  }
  dispatch_parsed(parse_json_strict(text), std::move(reply));
}

void Dispatcher::dispatch_parsed(const StrictParse &parsed, Responder reply) {
  const json *request = parsed.value && parsed.value->is_object() ? &*parsed.value : nullptr;
  auto cmd = request ? request->find("cmd") : json::const_iterator();
  if (!request || cmd == request->end() || !cmd->is_string()) {
    reply.reject("invalid request");
    return;
  }
  const std::string &name = cmd->get_ref<const std::string &>();
  // The arguments are read where they lie in the request: no copy of the tree per call.
  static const json kNoArgs = json::object();
  auto found = request->find("args");
  const json &args = found != request->end() && !found->is_null() ? *found : kNoArgs;
  const Command *command = find_named(table_, name);
  if (!command) {
    reply.reject(not_found_text(name));
    return;
  }
  if (!parsed.duplicate_pointer.empty()) {
    // "/args/request/symbol": the parameter is "request", the repeated field "symbol".
    const std::string &ptr = parsed.duplicate_pointer;
    if (ptr.rfind("/args/", 0) != 0) {
      reply.reject("invalid request");
      return;
    }
    std::string rest = ptr.substr(6);
    std::string key = unescape_pointer_token(rest.substr(0, rest.find('/')));
    std::string field = unescape_pointer_token(ptr.substr(ptr.rfind('/') + 1));
    reply.reject(invalid_arg(name, key, "duplicate field `" + field + "`").text);
    return;
  }
  dispatch_command(*command, args, std::move(reply));
}

}  // namespace zolt
