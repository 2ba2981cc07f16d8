/*
 * Runs one bridge request for a command, with the account's session ensured first when an account
 * is given, and hands the outcome to the command's responder.
 */
#include "bridge/bridge_call.h"

#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"

namespace zolt::bridge {

std::shared_ptr<BridgeState> bridge_state_of(AppContext &app) { return app.state.get<BridgeState>(); }

Reply run_bridge_blocking(AppContext &app, json request, std::optional<std::string> account_id,
                          std::optional<Millis> limit) {
  auto state = bridge_state_of(app);
  if (!state) return Failure{"Bridge 未初始化"};
  // Exceptions derived from std::exception, from either step, become a Failure here. The limit is
  // passed only to the request, not to the session step.
  try {
    if (account_id) {
      if (auto done = ensure_session(*state, app.host, *account_id); !done.ok()) return done.failure();
    }
    return bridge_request(*state, app.host, std::move(request), limit.value_or(kDefaultBridgeLimit));
  } catch (const std::exception &e) {
    return Failure{e.what()};
  }
}

void answer(const Responder &reply, Reply result) {
  if (!result.ok()) return reply.reject(result.error());
  reply.resolve(std::move(result).value());
}

}  // namespace zolt::bridge
