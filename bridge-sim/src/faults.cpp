/*
 * Turns a semicolon-separated fault list into a FaultPlan and answers which rule applies to a
 * given request. parse_faults handles the plan-wide items itself and passes everything else to
 * parse_rule, which reads a request selector and an action. An item that cannot be read is kept in
 * the rejected list and does not stop the rest from taking effect. match then walks the rules in
 * the order they were written.
 */
#include "faults.h"

#include <cctype>

namespace zolt::sim {

namespace {

std::string trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return std::string(t);
}

// Accepts digits only, so signs, inner spaces and empty text give nothing. A value too large for
// 64 bits makes stoll throw and is treated the same way.
std::optional<int64_t> number(const std::string &text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  try {
    return std::stoll(text);
  } catch (...) {
    return std::nullopt;
  }
}

// "name" or "name=value" with a positive whole value, default `fallback`.
std::optional<int64_t> counted(const std::string &value, bool has_value, int64_t fallback) {
  if (!has_value) return fallback;
  auto n = number(value);
  // Zero is refused here, so "orphan=0" is rejected and does not mean "off".
  if (!n || *n < 1) return std::nullopt;
  return n;
}

// May leave the rule half filled when it returns false; the caller then drops it.
bool parse_rule(const std::string &item, FaultRule &rule) {
  // The action follows the first ':' (error texts may themselves hold ':').
  std::size_t colon = item.find(':');
  if (colon == std::string::npos) return false;
  std::string selector = trim(item.substr(0, colon)), action = trim(item.substr(colon + 1));
  std::size_t hash = selector.find('#');
  rule.type = trim(selector.substr(0, hash));
  if (rule.type.empty()) return false;
  if (hash == std::string::npos) {
    rule.every_one = true;
  } else {
    std::string n = trim(selector.substr(hash + 1));
    if (n == "*") {
      rule.every_one = true;
    } else {
      // A trailing plus is removed before the number is read: "login#3+" gives first = 3 with
      // onwards set, matching requests 3, 4 and later.
      if (!n.empty() && n.back() == '+') {
        rule.onwards = true;
        n.pop_back();
      }
      auto v = number(n);
      if (!v || *v < 1) return false;
      rule.first = *v;
    }
  }
  // Splitting at the first '=' lets an error text hold more of them: "error=a=b" refuses with
  // "a=b".
  std::size_t eq = action.find('=');
  std::string name = trim(action.substr(0, eq)), value = eq == std::string::npos ? "" : action.substr(eq + 1);
  if (name == "hang") rule.action = FaultAction::Hang;
  else if (name == "noreply") rule.action = FaultAction::NoReply;
  else if (name == "error") {
    rule.action = FaultAction::Error;
    rule.text = value.empty() ? "simulated failure" : value;
  } else if (name == "delay") {
    // A delay needs a value, since empty text is not a number; 0 is accepted.
    auto ms = number(trim(value));
    if (!ms) return false;
    rule.action = FaultAction::Delay;
    rule.delay_ms = *ms;
  } else if (name == "exit") {
    rule.action = FaultAction::Exit;
    // A bare "exit" keeps the rule's default code, while "exit=" with nothing after it is
    // rejected.
    if (eq != std::string::npos) {
      auto code = number(trim(value));
      if (!code || *code > 255) return false;
      rule.exit_code = static_cast<int>(*code);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The pointer leads into the plan's own rules, so it is valid only while the plan lives and its
// rules are not changed.
const FaultRule *FaultPlan::match(const std::string &type, int64_t n) const {
  for (const auto &r : rules) {
    if (r.type != type) continue;
    if (r.every_one || n == r.first || (r.onwards && n >= r.first)) return &r;
  }
  return nullptr;
}

std::string fault_action_name(FaultAction action) {
  switch (action) {
    case FaultAction::Hang: return "hang";
    case FaultAction::Delay: return "delay";
    case FaultAction::Error: return "error";
    case FaultAction::NoReply: return "noreply";
    case FaultAction::Exit: return "exit";
  }
  return "error";
}

FaultPlan parse_faults(std::string_view symbol_info) {
  FaultPlan plan;
  std::size_t start = 0;
  std::string all(symbol_info);
  while (start <= all.size()) {
    std::size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string item = trim(std::string_view(all).substr(start, end - start));
    // Moves on before the empty-item check, so that "a;;b" cannot loop forever. At the last item
    // end equals the size, so start passes it and the loop ends.
    start = end + 1;
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    std::size_t colon = item.find(':');
    std::string head = trim(item.substr(0, std::min(eq, colon)));
    // An '=' counts as the item's own value only if it comes before any colon. In "login:delay=50"
    // the colon is first, so the '=' belongs to the action and the item goes to parse_rule.
    bool has_value = eq != std::string::npos && (colon == std::string::npos || eq < colon);
    std::string value = has_value ? trim(item.substr(eq + 1)) : "";
    bool ok = true;
    if (head == "garbage" || head == "orphan" || head == "duplicate") {
      auto k = counted(value, has_value, 1);
      if (!k) ok = false;
      else (head == "garbage" ? plan.garbage_every : head == "orphan" ? plan.orphan_every : plan.duplicate_every) =
          static_cast<int>(*k);
    } else if (head == "big") {
      if (value.empty()) ok = false;
      else plan.big_types.insert(value);
    } else if (head == "pause_stdin") {
      std::size_t at = value.find('@');
      auto ms = number(trim(value.substr(0, at)));
      std::optional<int64_t> after = at == std::string::npos ? std::optional<int64_t>(1)
                                                             : number(trim(value.substr(at + 1)));
      if (!ms || !after || *after < 1) ok = false;
      else {
        plan.pause_stdin_ms = *ms;
        plan.pause_after_lines = *after;
      }
    } else if (head == "stderr_flood") {
      auto lines = counted(value, has_value, 20000);
      if (!lines) ok = false;
      else plan.stderr_flood_lines = *lines;
    } else {
      FaultRule rule;
      ok = parse_rule(item, rule);
      if (ok) plan.rules.push_back(rule);
    }
    if (!ok) plan.rejected.push_back(item);
  }
  return plan;
}

}  // namespace zolt::sim
