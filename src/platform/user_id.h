// Who the terminal runs as: files it keeps for its user must belong to this id.
#pragma once

namespace zolt::platform {

// The effective user id of this process.
unsigned current_user_id();

}  // namespace zolt::platform
