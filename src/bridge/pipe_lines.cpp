#include "bridge/pipe_lines.h"

#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace zolt::bridge {
namespace {

// One read takes what a full pipe holds, so a flood of short lines costs one system call per
// pipe-full rather than one per line.
constexpr std::size_t kBufferBytes = 64 * 1024;
// Less room than this left after the last line: the unfinished line moves to the front first.
constexpr std::size_t kLeastRead = 4096;
// A buffer grown by a very long line is given back once that line is out.
constexpr std::size_t kKeptBytes = 1024 * 1024;

}  // namespace

PipeLines::PipeLines(int fd) : fd_(fd), buffer_(kBufferBytes) {}

PipeLines::~PipeLines() { platform::close_fd(fd_); }

bool PipeLines::next(std::string_view &line) {
  while (true) {
    const char *base = buffer_.data();
    const std::size_t from = std::max(start_, scanned_);
    if (const void *nl = from < end_ ? std::memchr(base + from, '\n', end_ - from) : nullptr) {
      const std::size_t stop = static_cast<const char *>(nl) - base;
      std::size_t length = stop - start_;
      if (length > 0 && base[start_ + length - 1] == '\r') --length;
      line = std::string_view(base + start_, length);
      start_ = scanned_ = stop + 1;
      return true;
    }
    scanned_ = end_;
    if (ended_ || !fill()) return false;
  }
}

bool PipeLines::next(std::string &line) {
  std::string_view view;
  if (!next(view)) return false;
  line.assign(view);
  return true;
}

std::string_view PipeLines::unterminated() const {
  if (!ended_) return {};
  return std::string_view(buffer_.data() + start_, end_ - start_);
}

// Appends one read after the unfinished line; false once the input ended.
bool PipeLines::fill() {
  if (start_ == end_) {
    start_ = end_ = scanned_ = 0;
    if (buffer_.size() > kKeptBytes) std::vector<char>(kBufferBytes).swap(buffer_);
  }
  if (buffer_.size() - end_ < kLeastRead) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    scanned_ -= start_;
    start_ = 0;
    // Only a line longer than the buffer makes it grow.
    if (buffer_.size() - end_ < kLeastRead) buffer_.resize(buffer_.size() * 2);
  }
  const long n = platform::read_some(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

}  // namespace zolt::bridge
