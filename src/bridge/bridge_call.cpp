#include "bridge/bridge_call.h"

#include "bridge/bridge_request.h"
#include "bridge/bridge_session.h"

namespace zolt::bridge {

std::shared_ptr<BridgeState> bridge_state_of(AppContext &app) { return app.state.get<BridgeState>(); }

Reply run_bridge_blocking(AppContext &app, json request, std::optional<std::string> account_id,
                          std::optional<Millis> limit) {
  auto state = bridge_state_of(app);
  if (!state) return Failure{"Bridge 未初始化"};
  try {
    if (account_id) {
      if (auto failed = ensure_session(*state, app.host, *account_id)) return *failed;
    }
    return bridge_request(*state, app.host, std::move(request), limit.value_or(kDefaultBridgeLimit));
  } catch (const std::exception &e) {
    return Failure{e.what()};
  }
}

void answer(const Responder &reply, Reply result) {
  if (auto *f = failure_of(result)) return reply.reject(f->text);
  reply.resolve(std::get<json>(std::move(result)));
}

}  // namespace zolt::bridge
