#include "bridge/pipe_lines.h"

// The standard library's descriptor-backed stream buffer: buffered reads of a pipe without a
// system call of our own.
#include <ext/stdio_filebuf.h>

namespace zolt::bridge {

struct PipeLines::Buffer {
  explicit Buffer(int fd) : buf(fd, std::ios::in, 8192) {}
  __gnu_cxx::stdio_filebuf<char> buf;  // closes the descriptor when destroyed
};

PipeLines::PipeLines(int fd) : buffer_(std::make_unique<Buffer>(fd)), in_(&buffer_->buf) {}

PipeLines::~PipeLines() = default;

bool PipeLines::next(std::string &line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace zolt::bridge
