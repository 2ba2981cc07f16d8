#include "bridge/login_merge.h"

#include "app/unicode_text.h"
#include "bridge/bridge_log.h"
#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"
#include "bridge/secret_redactor.h"

namespace zolt::bridge {
namespace {

std::string text_or(const json &object, const char *key, std::string fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Stores the slot's result and wakes its waiters however the owner leaves, so no waiter of a
// login ever waits for a result that will not come.
class SlotOwner {
 public:
  SlotOwner(SessionBook &book, std::string key, std::shared_ptr<LoginSlot> slot)
      : book_(book), key_(std::move(key)), slot_(std::move(slot)) {}
  ~SlotOwner() {
    if (!finished_) finish(Failure{"Bridge 登录未完成"});
  }
  void finish(const Reply &result) {
    finished_ = true;
    {
      std::lock_guard lock(slot_->mu);
      slot_->result = result;
    }
    slot_->cv.notify_all();
    std::lock_guard lock(book_.slots_mu);
    auto it = book_.login_slots.find(key_);
    if (it != book_.login_slots.end() && it->second == slot_) book_.login_slots.erase(it);
  }

 private:
  SessionBook &book_;
  std::string key_;
  std::shared_ptr<LoginSlot> slot_;
  bool finished_ = false;
};

Reply wait_for_slot(LoginSlot &slot) {
  std::unique_lock lock(slot.mu);
  slot.cv.wait(lock, [&] { return slot.result.has_value(); });
  return *slot.result;
}

}  // namespace

std::string connect_request_key(const json &request) {
  auto account_it = request.find("account");
  if (account_it == request.end() || !account_it->is_object()) return "::";
  const json &account = *account_it;
  for (const char *key : {"accountId", "account_id"}) {
    auto it = account.find(key);
    if (it != account.end() && it->is_string()) {
      std::string id = text::trim(it->get<std::string>());
      if (!id.empty()) return id;
    }
  }
  std::string login;
  if (auto it = account.find("login"); it != account.end()) {
    if (it->is_string()) login = it->get<std::string>();
    else if (it->is_number_integer()) login = it->dump();
  }
  return text_or(account, "platform", "MT5") + ":" + text_or(account, "server", "") + ":" + login;
}

std::string login_session_key(const MtAccountLogin &login, const json &reply) {
  if (login.account_id) {
    std::string id = text::trim(*login.account_id);
    if (!id.empty()) return id;
  }
  if (auto data = reply.find("data"); data != reply.end() && data->is_object()) {
    auto id = data->find("accountId");
    if (id != data->end() && id->is_string()) return id->get<std::string>();
  }
  return login.platform + ":" + login.server + ":" + login.login;
}

Reply merged_login(BridgeState &state, json request, Millis limit) {
  Bridge &bridge = *state.bridge;
  if (auto account = request.find("account"); account != request.end() && account->is_object()) {
    if (auto pw = account->find("password"); pw != account->end() && pw->is_string())
      remember_secret(pw->get<std::string>());
  }
  const std::string key = connect_request_key(request);
  if (key.empty() || key.front() == ':' || key.back() == ':') return send_and_wait(bridge, std::move(request), limit);

  std::shared_ptr<LoginSlot> slot;
  bool joined = false;
  {
    std::lock_guard lock(state.sessions.slots_mu);
    auto &slots = state.sessions.login_slots;
    if (auto it = slots.find(key); it != slots.end()) {
      slot = it->second;
      joined = true;
    } else {
      slot = std::make_shared<LoginSlot>();
      slots.emplace(key, slot);
    }
  }
  if (joined) {
    bridge_log("connect_mt5 合并到进行中的登录 " + key);
    return wait_for_slot(*slot);
  }

  SlotOwner owner(state.sessions, key, slot);
  Reply result = [&]() -> Reply {
    Reply probe = send_and_wait(bridge, {{"type", "status"}}, state.timings.login_probe);
    if (!probe.ok()) return probe;
    auto sessions = session_list(probe.value());
    if (std::find(sessions.begin(), sessions.end(), key) != sessions.end()) {
      bridge_log("connect_mt5 会话已在，跳过重连 " + key);
      return json{{"ok", true}, {"data", {{"accountId", key}, {"connected", true}, {"reused", true}}}};
    }
    return send_and_wait(bridge, std::move(request), limit);
  }();
  owner.finish(result);
  return result;
}

}  // namespace zolt::bridge
