// The shared bridge call of the asynchronous account-bound commands, and how a command answers
// with its result.
#pragma once

#include "app/app_context.h"
#include "app/responder.h"
#include "bridge/bridge_state.h"

#include <optional>
#include <string>

namespace zolt::bridge {

inline constexpr Millis kDefaultBridgeLimit{300000};

// Ensures the session of the account id when one is given, then sends the request and waits for
// its reply (300 s unless `limit` says otherwise). Whether a blank id means "no session step" or a
// refusal is the command's to settle before it gets here (see session_account); a blank id that
// still arrives is refused by the session ensure. Blocks the calling thread, so it runs in a
// command's body. A failure inside becomes the error text.
Reply run_bridge_blocking(AppContext &app, json request, std::optional<std::string> account_id = std::nullopt,
                          std::optional<Millis> limit = std::nullopt);

// The bridge's reply object exactly as sent, or the error text.
void answer(const Responder &reply, Reply result);

// The registered bridge state; nullptr before setup.
std::shared_ptr<BridgeState> bridge_state_of(AppContext &app);

}  // namespace zolt::bridge
