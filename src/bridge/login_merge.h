// Concurrent logins of one account with one password share one request to the bridge and its
// result; an account that the bridge already lists is answered without a login when the password
// is the one its last confirmed login was sent with, and otherwise sent for the bridge to check.
#pragma once

#include "bridge/bridge_state.h"

namespace zolt::bridge {

// The key of a connect_mt5 request: the account's accountId (or account_id) when not blank,
// else "{platform}:{server}:{login}" of the account object.
std::string connect_request_key(const json &request);

// The session key of a successful login: its accountId, else the reply's data.accountId, else
// "{platform}:{server}:{login}".
std::string login_session_key(const MtAccountLogin &login, const json &reply);

// Whether a connect_mt5 reply confirms the login: `ok` and its data's `connected` both the boolean
// true. Nothing less is a login.
bool confirmed_connected(const json &reply);

// Sends a connect_mt5 request through the merge (the bridge must be running).
Reply merged_login(BridgeState &state, json request, Millis limit);

}  // namespace zolt::bridge
