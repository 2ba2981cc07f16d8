// Keeping the broker sessions of the bridge alive: the verified-session memory, the disconnect
// tombstones, the reconnect cool-downs, and the session ensure that logs an account in again.
#pragma once

#include "bridge/bridge_state.h"

#include <string_view>

namespace zolt::bridge {

// The verified session: the one account last confirmed live, trusted for 20 s.
bool session_recently_verified(BridgeState &state, std::string_view account_id);
void mark_session_verified(BridgeState &state, std::string_view account_id);
void clear_verified_session(Bridge &bridge);

// Tombstones keep an account that was just disconnected from being logged in again by a
// background request (90 s). Each trims the id of Unicode white space and ignores a blank one.
void tombstone_account(BridgeState &state, std::string_view account_id);
bool account_tombstoned(BridgeState &state, std::string_view account_id);
void clear_tombstone(BridgeState &state, std::string_view account_id);

// Makes sure the account's session is live before an account-bound request; reconnects when not.
Done ensure_session(BridgeState &state, AppHost &host, std::string_view account_id);
Done reconnect_session(BridgeState &state, AppHost &host, const std::string &account_id);

// The strings of `sessions` in a status reply's data.
std::vector<std::string> session_list(const json &status_reply);

// An account id is platform, server and login joined by colons. The server name itself may hold
// a colon, so the id splits at its first and its last colon; nullopt unless all three parts are
// non-blank.
struct AccountIdParts {
  std::string platform, server, login;
};
std::optional<AccountIdParts> split_account_id(std::string_view account_id);

// Gives a login without access points the ones its server resolves to (left unchanged when the
// resolution fails or finds nothing).
void fill_login_endpoints(BridgeState &state, MtAccountLogin &login);

}  // namespace zolt::bridge
