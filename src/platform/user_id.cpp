/*
 * Reports the effective user id, not the real one.
 */
#include "platform/user_id.h"

#include <unistd.h>

namespace zolt::platform {

unsigned current_user_id() { return static_cast<unsigned>(::geteuid()); }

}  // namespace zolt::platform
