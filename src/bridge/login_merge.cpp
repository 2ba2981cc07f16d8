#include "bridge/login_merge.h"

#include "app/sha256.h"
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
  // The slot leaves the map before its waiters wake: a login of another password that waited for
  // it then finds the key free and goes ahead with its own.
  void finish(const Reply &result) {
    finished_ = true;
    {
      std::lock_guard lock(book_.slots_mu);
      auto it = book_.login_slots.find(key_);
      if (it != book_.login_slots.end() && it->second == slot_) book_.login_slots.erase(it);
    }
    {
      std::lock_guard lock(slot_->mu);
      slot_->result = result;
    }
    slot_->cv.notify_all();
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

// A login's password as the merge compares it: a digest bound to the key, never the text. Empty
// when it cannot be computed, and an empty digest matches nothing.
std::string password_digest(const std::string &key, const json &request) {
  std::string_view password;
  if (auto account = request.find("account"); account != request.end() && account->is_object())
    if (auto pw = account->find("password"); pw != account->end() && pw->is_string())
      password = pw->get_ref<const std::string &>();
  return sha256_bytes(key + '\n', password);
}

// Whether the last login of the key that reached the bridge was confirmed with this password.
bool confirmed_with(SessionBook &book, const std::string &key, const std::string &digest) {
  if (digest.empty()) return false;
  std::lock_guard lock(book.slots_mu);
  auto it = book.confirmed_passwords.find(key);
  return it != book.confirmed_passwords.end() && it->second == digest;
}

void set_confirmed(SessionBook &book, const std::string &key, std::optional<std::string> digest) {
  std::lock_guard lock(book.slots_mu);
  if (digest && !digest->empty()) book.confirmed_passwords[key] = std::move(*digest);
  else book.confirmed_passwords.erase(key);
}

}  // namespace

bool confirmed_connected(const json &reply) {
  auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return false;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_object()) return false;
  auto connected = data->find("connected");
  return connected != data->end() && connected->is_boolean() && connected->get<bool>();
}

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

  const std::string digest = password_digest(key, request);

  // A login in flight answers for this one only when it sends the same password; one with another
  // password is waited out, and this login then goes ahead on its own.
  std::shared_ptr<LoginSlot> slot;
  for (;;) {
    std::shared_ptr<LoginSlot> busy;
    {
      std::lock_guard lock(state.sessions.slots_mu);
      auto &slots = state.sessions.login_slots;
      if (auto it = slots.find(key); it != slots.end()) {
        busy = it->second;
      } else {
        slot = std::make_shared<LoginSlot>();
        slot->password_digest = digest;
        slots.emplace(key, slot);
        break;
      }
    }
    if (!digest.empty() && busy->password_digest == digest) {
      bridge_log("connect_mt5 合并到进行中的登录 " + key);
      return wait_for_slot(*busy);
    }
    bridge_log("connect_mt5 另一密码的登录进行中 " + key + "，待其结束后单独登录");
    (void)wait_for_slot(*busy);
  }

  SlotOwner owner(state.sessions, key, slot);
  Reply result = [&]() -> Reply {
    Reply probe = send_and_wait(bridge, {{"type", "status"}}, state.timings.login_probe);
    if (!probe.ok()) return probe;
    auto sessions = session_list(probe.value());
    if (std::find(sessions.begin(), sessions.end(), key) != sessions.end()) {
      // A live session proves only the password it was opened with; any other goes to the bridge
      // to be checked, or a wrong one would pass for a login and be saved.
      if (confirmed_with(state.sessions, key, digest)) {
        bridge_log("connect_mt5 会话已在，跳过重连 " + key);
        return json{{"ok", true}, {"data", {{"accountId", key}, {"connected", true}, {"reused", true}}}};
      }
      bridge_log("connect_mt5 会话已在，但密码未经该会话确认，交由 Bridge 校验 " + key);
    }
    // Until the bridge answers, no password of this key counts as confirmed: a login whose
    // outcome stays unknown may have replaced the session.
    set_confirmed(state.sessions, key, std::nullopt);
    Reply sent = send_and_wait(bridge, std::move(request), limit);
    if (sent.ok() && confirmed_connected(sent.value())) set_confirmed(state.sessions, key, digest);
    return sent;
  }();
  owner.finish(result);
  return result;
}

}  // namespace zolt::bridge
