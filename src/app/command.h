// One named command: how it is decoded and where its body runs.
#pragma once

#include "app/app_context.h"
#include "app/args.h"
#include "app/responder.h"

#include <functional>
#include <string_view>

namespace zolt {

enum class Mode {
  Sync,        // runs on the window thread inside the request's delivery
  SyncSerial,  // a synchronous command that waits on the bridge: one at a time, off the window thread
  Async,       // a task on the runtime
};

// A body with its decoded arguments already bound; it answers through the responder.
using CommandBody = std::function<void(Responder)>;
// Decoding the arguments either refuses the call or gives the body to run.
using Prepared = Result<CommandBody>;
using Prepare = Prepared (*)(AppContext &app, const json &args);

struct Command {
  std::string_view name;
  Mode mode;
  Prepare prepare;
};

}  // namespace zolt
