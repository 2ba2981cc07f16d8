#include "fakes/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zolt::testing {

// A pipe would fill up and block the writer, so stderr goes to a temporary file instead.
StderrCapture::StderrCapture() {
  std::fflush(stderr);
  char path[] = "/tmp/zolt-stderr-XXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  saved_fd_ = dup(STDERR_FILENO);
  read_fd_ = dup(fd);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
  close(read_fd_);
}

std::string StderrCapture::text() {
  std::fflush(stderr);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = pread(read_fd_, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0) out.append(buf, n);
  return out;
}

}  // namespace zolt::testing
