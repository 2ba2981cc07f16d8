/*
 * Opens the file in append mode, hands the bytes to write_all and closes the descriptor whether or
 * not the write succeeded.
 */
#include "platform/append_file.h"

#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

namespace zolt::platform {

bool append_to_file(const std::filesystem::path &path, std::string_view bytes) {
  // O_APPEND places each write at the file's current end, even when another process has extended
  // it since the open.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = write_all(fd, bytes.data(), bytes.size());
  ::close(fd);
  return written;
}

}  // namespace zolt::platform
