/*
 * Sends bytes straight to the stderr descriptor, dropping write_all's result.
 */
#include "platform/stderr_write.h"

#include "platform/process.h"

#include <unistd.h>

namespace zolt::platform {

void write_stderr(std::string_view bytes) { write_all(STDERR_FILENO, bytes.data(), bytes.size()); }

}  // namespace zolt::platform
