/*
 * Decides whether an account's broker session is usable and logs it in again when it is not.
 * ensure_session checks the tombstone and the verified-session memory, repeats both under one
 * lock, then checks the cool-down and runs reconnect_session, whose outcome sets or lifts that
 * cool-down. reconnect_session asks the bridge for its sessions, takes the login from the registry
 * or rebuilds it from the saved logins, connects, and asks again before it trusts the result. The
 * verified account lives under the bridge lock, tombstones and cool-downs under locks of their
 * own.
 */
#include "bridge/bridge_session.h"

#include "app/unicode_text.h"
#include "bridge/bridge_log.h"
#include "bridge/bridge_request.h"
#include "bridge/saved_login_source.h"
#include "bridge/secret_redactor.h"

#include <algorithm>
#include <future>

namespace zolt::bridge {
namespace {

constexpr std::uint32_t kReconnectTimeoutMs = 60000;

void prune_expired_entries(std::vector<ExpiringEntry> &entries, Clock::time_point now) {
  std::erase_if(entries, [&](const ExpiringEntry &e) { return e.expires <= now; });
}

void remove_entries_for_account(std::vector<ExpiringEntry> &entries, const std::string &id) {
  std::erase_if(entries, [&](const ExpiringEntry &e) { return e.account_id == id; });
}

// Checks the expiry itself, so an entry not yet pruned does not count. The bound matches the
// pruning: an entry that expires exactly now is dead in both.
bool has_live_entry(const std::vector<ExpiringEntry> &entries, const std::string &id, Clock::time_point now) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const ExpiringEntry &e) { return e.account_id == id && e.expires > now; });
}

std::string not_connected(const std::string &id, std::string_view why) {
  return "Account session not connected: " + id + std::string(why);
}

std::string recently_disconnected(const std::string &id) {
  return "Account session recently disconnected: " + id + "（账户切换中，拒绝自动重连旧会话）";
}

bool lists(const std::vector<std::string> &sessions, const std::string &id) {
  return std::find(sessions.begin(), sessions.end(), id) != sessions.end();
}

bool in_cooldown(BridgeState &state, const std::string &id) {
  std::lock_guard lock(state.sessions.cooldown_mu);
  return has_live_entry(state.sessions.cooldowns, id, state.bridge->now());
}

// Drops the account's old entry first, so a success lifts the cool-down and a failure restarts it
// from now with a single entry. The pruning also clears other accounts' expired entries, which
// in_cooldown only skips.
void record_reconnect(BridgeState &state, const std::string &id, bool failed) {
  std::lock_guard lock(state.sessions.cooldown_mu);
  auto &list = state.sessions.cooldowns;
  remove_entries_for_account(list, id);
  prune_expired_entries(list, state.bridge->now());
  if (failed) list.push_back({id, state.bridge->now() + state.timings.cooldown});
}

}  // namespace

// One slot serves all accounts: verifying B makes A unverified at once. shutdown_locked and a
// short probe that times out empty it too, so the next ensure asks the bridge again.
bool session_recently_verified(BridgeState &state, std::string_view account_id) {
  Bridge &bridge = *state.bridge;
  std::lock_guard lock(bridge.mu);
  const auto &v = bridge.inner.verified_session;
  return v && v->account_id == account_id && bridge.now() - v->confirmed < state.timings.verified_for;
}

void mark_session_verified(BridgeState &state, std::string_view account_id) {
  Bridge &bridge = *state.bridge;
  std::lock_guard lock(bridge.mu);
  bridge.inner.verified_session = BridgeSession{std::string(account_id), bridge.now()};
}

void clear_verified_session(Bridge &bridge) {
  std::lock_guard lock(bridge.mu);
  bridge.inner.verified_session.reset();
}

// Setting it again replaces the old entry, so the full time runs from the latest call. The lock is
// released before the log line is written.
void tombstone_account(BridgeState &state, std::string_view account_id) {
  const std::string id = text::trim(account_id);
  if (id.empty()) return;
  const auto ttl = std::chrono::duration_cast<std::chrono::seconds>(state.timings.tombstone_ttl).count();
  {
    std::lock_guard lock(state.sessions.tombstone_mu);
    remove_entries_for_account(state.sessions.tombstones, id);
    state.sessions.tombstones.push_back({id, state.bridge->now() + state.timings.tombstone_ttl});
  }
  bridge_log("tombstone set account=" + id + " ttl=" + std::to_string(ttl) + "s");
}

bool account_tombstoned(BridgeState &state, std::string_view account_id) {
  const std::string id = text::trim(account_id);
  if (id.empty()) return false;
  std::lock_guard lock(state.sessions.tombstone_mu);
  prune_expired_entries(state.sessions.tombstones, state.bridge->now());
  return has_live_entry(state.sessions.tombstones, id, state.bridge->now());
}

void clear_tombstone(BridgeState &state, std::string_view account_id) {
  const std::string id = text::trim(account_id);
  if (id.empty()) return;
  std::lock_guard lock(state.sessions.tombstone_mu);
  remove_entries_for_account(state.sessions.tombstones, id);
}

// A reply without a data object or a sessions array gives an empty list, which reconnect_session
// takes as not logged in.
std::vector<std::string> session_list(const json &status_reply) {
  std::vector<std::string> out;
  auto data = status_reply.find("data");
  if (data == status_reply.end() || !data->is_object()) return out;
  auto sessions = data->find("sessions");
  if (sessions == data->end() || !sessions->is_array()) return out;
  for (const auto &s : *sessions)
    if (s.is_string()) out.push_back(s.get<std::string>());
  return out;
}

// For "mt5:Srv:77" the colons are at 3 and 7, giving "mt5", "Srv" and "77". In "mt5:a:b:77" the
// second colon, at 5, is not the last, at 7, so the id is refused.
std::optional<AccountIdParts> split_account_id(std::string_view account_id) {
  const auto first = account_id.find(':');
  const auto last = account_id.rfind(':');
  if (first == std::string_view::npos || first == last) return {};
  // Exactly three parts: a colon inside the server would make a login up out of a guess.
  if (account_id.find(':', first + 1) != last) return {};
  AccountIdParts parts{std::string(account_id.substr(0, first)),
                       std::string(account_id.substr(first + 1, last - first - 1)),
                       std::string(account_id.substr(last + 1))};
  if (text::is_blank(parts.platform) || text::is_blank(parts.server) || text::is_blank(parts.login))
    return {};
  return parts;
}

void fill_login_endpoints(BridgeState &state, MtAccountLogin &login) {
  if ((login.online_access && !login.online_access->empty()) || (login.host && !text::is_blank(*login.host))) return;
  if (!state.saved_logins) return;
  auto source = state.saved_logins;
  // The directory search may take long and may fail in any way; it runs on a thread of its own and
  // a failure leaves the login as it is.
  auto resolved = std::async(std::launch::async, [source, server = login.server, platform = login.platform,
                                                  broker = login.broker.value_or("")] {
    return source->resolve_endpoints(server, platform, broker);
  });
  try {
    // Waits for the search to end and rethrows here whatever it threw, so the catch below covers
    // it. An empty result is not stored.
    auto endpoints = resolved.get();
    if (!endpoints.empty()) login.online_access = std::move(endpoints);
  } catch (...) {
  }
}

Done reconnect_session(BridgeState &state, AppHost &host, const std::string &id) {
  const Millis limit = state.timings.session_request;
  Reply status = bridge_request(state, host, {{"type", "status"}}, limit);
  if (!status.ok()) return status.failure();
  if (lists(session_list(status.value()), id)) {
    mark_session_verified(state, id);
    return {};
  }

  // The registry hands out a copy, so the password and access points filled in below do not change
  // its entry.
  std::optional<MtAccountLogin> login = state.logins->find(id);
  if (!login) {
    auto parts = split_account_id(id);
    if (!parts || !state.saved_logins) return Failure{not_connected(id, "（Bridge 会话已失效，请重新无感登录）")};
    auto password = state.saved_logins->load_password(id);
    if (!password.ok())
      return Failure{not_connected(id, "（Bridge 会话已失效，请重新无感登录）")};
    login = MtAccountLogin{};
    login->account_id = id;
    login->platform = parts->platform;
    login->server = parts->server;
    login->login = parts->login;
    login->password = std::move(password).value();
    login->timeout_ms = kReconnectTimeoutMs;
  }
  // A failed load is not an error here: the login goes out with its empty password and the
  // bridge's answer decides.
  if (login->password.empty() && state.saved_logins) {
    auto password = state.saved_logins->load_password(id);
    if (password.ok()) login->password = std::move(password).value();
  }
  fill_login_endpoints(state, *login);

  Reply connected = bridge_request(state, host, connect_request(*login), limit);
  if (!connected.ok()) return connected.failure();
  const json &reply = connected.value();
  auto ok = reply.find("ok");
  if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) {
    auto err = reply.find("error");
    return Failure{err != reply.end() && err->is_string() ? redact_secrets(err->get<std::string>()) : "Bridge 重连失败"};
  }
  // Only the bridge's own word counts: `connected` must be the boolean true.
  auto data = reply.find("data");
  const bool confirmed = data != reply.end() && data->is_object() && data->contains("connected") &&
                         (*data)["connected"].is_boolean() && (*data)["connected"].get<bool>();
  if (!confirmed) return Failure{not_connected(id, "（Bridge 重连未确认 connected=true）")};

  // Even connected=true is not enough: the account must also be listed in a fresh status reply
  // before it is marked verified, because later ensures skip the bridge on the strength of that
  // mark.
  Reply again = bridge_request(state, host, {{"type", "status"}}, limit);
  if (!again.ok()) return again.failure();
  if (lists(session_list(again.value()), id)) {
    mark_session_verified(state, id);
    return {};
  }
  clear_verified_session(*state.bridge);
  return Failure{not_connected(id, "（重连后仍未出现在 Bridge sessions）")};
}

Done ensure_session(BridgeState &state, AppHost &host, std::string_view account_id) {
  const std::string id = text::trim(account_id);
  if (id.empty()) return Failure{"未指定 accountId"};
  // The tombstone goes first, so an account just disconnected is refused even if the verified
  // memory still names it.
  if (account_tombstoned(state, id)) return Failure{recently_disconnected(id)};
  if (session_recently_verified(state, id)) return {};

  // Held through the whole reconnect, so only one ensure reconnects at a time and callers for
  // other accounts wait too. The checks are repeated because, during the wait, the holder may have
  // verified this account or recorded a failure, or a disconnect may have set a tombstone.
  std::lock_guard lock(state.sessions.ensure_mu);
  if (session_recently_verified(state, id)) return {};
  if (account_tombstoned(state, id)) return Failure{recently_disconnected(id)};
  if (in_cooldown(state, id)) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(state.timings.cooldown).count();
    return Failure{"MT connect 近期连续失败，" + std::to_string(secs) + "s 冷却中（账号 " + id +
                   "）。请检查网络/交易服务器后稍候重试"};
  }
  Done result = reconnect_session(state, host, id);
  // Counts every failure, a bridge that would not start as well as a refused login; until the
  // cool-down ends, further calls for the account stop before reaching the bridge.
  record_reconnect(state, id, !result.ok());
  return result;
}

}  // namespace zolt::bridge
